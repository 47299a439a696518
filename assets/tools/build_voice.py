#!/usr/bin/env python3
"""Speaks the voice lines of every interface language and encodes them as MP3.

For each language tag, each "voice.lines.<name>" text of its table (src/app/i18n/tables/<tag>.txt)
is spoken with espeak-ng and encoded with lame as voice/<tag>/<name in snake case>.mp3. A table
that is missing, or lacks a line, gives the English text spoken by the English voice.

espeak-ng reads neither kanji nor most hanzi, so Japanese and both Chinese tables need a reading
file (assets/voice_readings/<tag>.txt, table syntax: kana for Japanese, pinyin with tone numbers
for Chinese): required for each of those tables that exists, with a reading of every line the
table has. A line is encoded again only when its voice or words change (a cache file in the
output folder).

Usage: build_voice.py --tables <folder> --readings <folder> --tools <i18n tools> --out <assets>
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

LINES = [
    "buyFilled", "sellFilled", "positionClosed", "stopLossHit", "takeProfitHit", "liquidated",
    "orderPlaced", "orderCanceled", "orderRejected", "orderMoved", "stopLossSet", "stopLossMoved",
    "stopLossRemoved", "takeProfitSet", "takeProfitMoved", "takeProfitRemoved", "trailOn",
    "trailOff", "feedLost", "feedStale", "feedBack",
]
# Language tag -> espeak-ng voice, in the program's locale order.
VOICES = {
    "en": "en-us", "ar": "ar", "da": "da", "de": "de", "es": "es", "fi": "fi", "fr": "fr-fr",
    "he": "he", "hi": "hi", "is": "is", "it": "it", "ja": "ja", "ko": "ko", "nb": "nb", "pt": "pt",
    "ru": "ru", "sv": "sv", "zh-Hans": "cmn-latn-pinyin", "zh-Hant": "cmn-latn-pinyin",
}
NEEDS_READING = {"ja", "zh-Hans", "zh-Hant"}
PREFIX = "voice.lines."
CACHE = ".voice-cache.json"


def file_name(line):
    return re.sub(r"[A-Z]", lambda m: "_" + m.group(0).lower(), line) + ".mp3"


def voice_texts(text_tables, path, shared_constants=None):
    """The voice lines of one table; every table may quote the English table's constants."""
    if not os.path.exists(path):
        return None
    texts = {}
    for entry in text_tables.read_table(path, shared_constants):
        if entry.path.startswith(PREFIX) and entry.forms:
            texts[entry.path[len(PREFIX):]] = entry.forms.get("other")
    return texts


def plan(text_tables, tables, readings):
    english_path = os.path.join(tables, "en.txt")
    shared = text_tables.read_constants(english_path) if os.path.exists(english_path) else {}
    english = voice_texts(text_tables, english_path) or {}
    missing = [line for line in LINES if not english.get(line)]
    if missing:
        raise SystemExit("build_voice: the English table lacks " + ", ".join(missing))
    jobs = []
    for tag, voice in VOICES.items():
        own = voice_texts(text_tables, os.path.join(tables, tag + ".txt"), shared)
        spoken = own or {}
        if own is not None and tag in NEEDS_READING:
            reading_path = os.path.join(readings, tag + ".txt")
            read = voice_texts(text_tables, reading_path, shared)
            if read is None:
                raise SystemExit(f"build_voice: {tag} needs a reading file {reading_path}")
            lacking = [line for line in LINES if spoken.get(line) and not read.get(line)]
            if lacking:
                raise SystemExit(f"build_voice: {reading_path} lacks " + ", ".join(lacking))
            spoken = {line: read[line] for line in LINES if spoken.get(line)}
        for line in LINES:
            if spoken.get(line):
                jobs.append((tag, line, voice, spoken[line]))
            else:
                jobs.append((tag, line, VOICES["en"], english[line]))
    return jobs


def key_of(voice, text):
    return hashlib.sha256(json.dumps([voice, text, 1]).encode()).hexdigest()


def speak(job):
    tag, line, voice, text, out = job
    target = os.path.join(out, "voice", tag, file_name(line))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        wav = os.path.join(work, "line.wav")
        subprocess.run(["espeak-ng", "-v", voice, "-s", "165", "-w", wav, "--", text], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["lame", "--quiet", "-m", "m", "-b", "64", "--resample", "22.05", wav,
                        target + ".tmp"], check=True)
    os.replace(target + ".tmp", target)
    return target


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tables", required=True)
    parser.add_argument("--readings", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    sys.path.insert(0, args.tools)
    import text_tables

    jobs = plan(text_tables, args.tables, args.readings)
    cache_path = os.path.join(args.out, "voice", CACHE)
    try:
        with open(cache_path, encoding="utf-8") as f:
            cache = json.load(f)
    except (OSError, ValueError):
        cache = {}
    todo = []
    fresh = {}
    for tag, line, voice, text in jobs:
        relative = f"{tag}/{file_name(line)}"
        fresh[relative] = key_of(voice, text)
        target = os.path.join(args.out, "voice", relative)
        if cache.get(relative) != fresh[relative] or not os.path.isfile(target):
            todo.append((tag, line, voice, text, args.out))
    # Lines that fall back to English sound the same in every language: encode each once.
    first = {}
    copies = []
    for job in todo:
        key = key_of(job[2], job[3])
        if key in first:
            copies.append((first[key], job))
        else:
            first[key] = job
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        made = dict(zip(first.keys(), pool.map(speak, first.values())))
    for source, (tag, line, _voice, _text, out) in copies:
        target = os.path.join(out, "voice", tag, file_name(line))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(made[key_of(source[2], source[3])], target)
    os.makedirs(os.path.dirname(cache_path), exist_ok=True)
    with open(cache_path, "w", encoding="utf-8") as f:
        json.dump(fresh, f, indent=0, sort_keys=True)
    print(f"build_voice: {len(todo)} of {len(jobs)} lines encoded")
    return 0


if __name__ == "__main__":
    sys.exit(main())
