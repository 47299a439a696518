# shellcheck shell=bash
# Sourced by scripts/run.sh: how the run shows its build on the terminal and keeps its output.

# The terminal's width for the build's progress lines, measured on the terminal itself (the
# descriptor given, the run's standard output) by stty; where the terminal tells none (0 columns),
# COLUMNS, else tput's, else 80. Asked inside $(...), tput would measure the capture's pipe.
terminal_columns() {
    local fd="$1" size
    size="$(stty size <&"$fd" 2>/dev/null || true)"
    if [[ "$size" =~ ^[0-9]+\ ([1-9][0-9]*)$ ]]; then
        echo "${BASH_REMATCH[1]}"
    elif [[ "${COLUMNS:-}" =~ ^[1-9][0-9]*$ ]]; then
        echo "$COLUMNS"
    else
        size="$(tput cols <&"$fd" 2>&"$fd" || true)"
        if [[ "$size" =~ ^[1-9][0-9]*$ ]]; then echo "$size"; else echo 80; fi
    fi
}

# show_build_progress <log>: the build's output, all of it to the log, and to the terminal its
# progress lines (on one line that each replaces, cut to the terminal's width, where the output is
# a terminal) and what a step that failed said; neither the build's own tools' lines nor a build
# with nothing to do (its check of the globbed folders, "no work to do") reach it. A build with
# nothing to do leaves the log as the last build that did something wrote it, so that the output
# of a cold build (and any warning in it) stays there to read; a build that does something
# replaces it from its first line on, and ends with a line that counts its warnings, if any.
# The width is measured again as the lines come (a terminal resized meanwhile). mawk (Debian's awk) reads a pipe a buffer at a time, so that without -W interactive
# the lines would come in bursts, some forty at once.
show_build_progress() {
    local columns=0 awk=(awk)
    if [ -t 1 ]; then columns="$(terminal_columns 1)"; fi
    if awk -W version 2>/dev/null | grep -q '^mawk'; then awk=(awk -W interactive); fi
    # shellcheck disable=SC2016  # awk's program
    "${awk[@]}" -v logfile="$1" -v columns="$columns" '
        function end_line() { if (open) { printf "\n"; open = 0 } }
        function idle(line) {
            return line ~ /^\[[0-9]+\/[0-9]+\] Re-checking globbed directories/ ||
                line ~ /^ninja: no work to do/
        }
        function remeasure(  measure, size, parts) {
            measure = "stty size <&3 2>/dev/null"
            size = ""
            measure | getline size
            close(measure)
            if (split(size, parts, " ") == 2 && parts[2] + 0 > 0) columns = parts[2] + 0
        }
        !writing && !idle($0) {
            writing = 1
            printf "" > logfile
            for (i = 1; i <= held; i++) print lines[i] >> logfile
        }
        writing { print >> logfile; fflush(logfile) }
        !writing { lines[++held] = $0 }
        /: warning: / { warnings++ }
        /^\[[0-9]+\/[0-9]+\] / {
            failing = 0
            if ($0 ~ /Re-checking globbed directories/) next
            if (columns > 0) {
                remeasure()
                printf "\r%s\033[K", substr($0, 1, columns - 1)
                open = 1
            } else print
            fflush()
            next
        }
        /^FAILED: |^ninja: (build stopped|error)|^CMake Error/ { failing = 1 }
        failing { end_line(); print; fflush() }
        END {
            end_line()
            if (writing && warnings > 0)
                printf "run: the build gave %d warning%s; its output is in %s\n", warnings,
                    warnings == 1 ? "" : "s", logfile
        }' 3>&1
}
