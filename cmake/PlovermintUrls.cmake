# Checks of the addresses a build is configured with.

# pm_require_secure_url(<cache variable>)
# Fails the configuration unless the variable holds an absolute http(s) URL that is https, or
# plain http to a loopback host (localhost, 127.x.x.x, [::1]): tokens never travel in the clear.
function(pm_require_secure_url name)
    set(url "${${name}}")
    if(NOT url MATCHES "^([a-zA-Z][a-zA-Z0-9+.-]*)://(\\[[^]/]*\\]|[^/:?#]+)(:[0-9]+)?([/?#].*)?$")
        message(FATAL_ERROR "${name}: \"${url}\" is not an absolute URL with a host")
    endif()
    string(TOLOWER "${CMAKE_MATCH_1}" scheme)
    string(TOLOWER "${CMAKE_MATCH_2}" host)
    if(NOT scheme MATCHES "^https?$")
        message(FATAL_ERROR "${name}: \"${url}\" must be an http or https URL")
    endif()
    if(scheme STREQUAL "https")
        return()
    endif()
    if(host STREQUAL "localhost" OR host STREQUAL "[::1]"
            OR host MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
        return()
    endif()
    message(FATAL_ERROR "${name}: \"${url}\" uses plain http to a host that is not loopback; "
        "only https may leave this machine")
endfunction()
