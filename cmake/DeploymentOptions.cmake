# The deployment's addresses, client identifiers and keys, as cache options. The program reads
# them through platform/deployment_settings.h, generated from these values. Identifiers and keys
# are empty by default: they are given when a release is configured and never committed.

if(NOT DEFINED PLOVERMINT_SERVER_URL)
    set(PLOVERMINT_SERVER_URL "https://api.plovermint.app/" CACHE STRING "Base address of the floor server")
endif()
set(PLOVERMINT_WEB_URL "https://plovermint.app/" CACHE STRING "Base address of the product web site")
set(PLOVERMINT_GITHUB_URL "https://github.com" CACHE STRING
    "GitHub OAuth base address (authorize at <base>/login/oauth/authorize)")
set(PLOVERMINT_GOOGLE_AUTH_URL "https://accounts.google.com/o/oauth2/v2/auth" CACHE STRING
    "Google's OAuth 2.0 authorization endpoint")
set(PLOVERMINT_GOOGLE_TOKEN_URL "https://oauth2.googleapis.com/token" CACHE STRING
    "Google's OAuth 2.0 token endpoint")
set(PLOVERMINT_APPLE_URL "https://appleid.apple.com" CACHE STRING
    "Apple sign-in base address (authorize at <base>/auth/authorize)")
set(PLOVERMINT_AVATAR_URL "https://avatars.githubusercontent.com" CACHE STRING
    "Avatar host of the code-hosting service")
set(PLOVERMINT_GITHUB_CLIENT_ID "" CACHE STRING "GitHub OAuth app client id")
set(PLOVERMINT_GOOGLE_CLIENT_ID "" CACHE STRING "Google OAuth client id (installed app)")
set(PLOVERMINT_GOOGLE_CLIENT_SECRET "" CACHE STRING
    "Google OAuth client secret of the installed app (not confidential for installed apps)")
set(PLOVERMINT_APPLE_CLIENT_ID "" CACHE STRING "Apple services identifier")
set(PLOVERMINT_ERROR_DSN "" CACHE STRING "Error-report DSN (empty: no reports)")
set(PLOVERMINT_ANALYTICS_KEY "" CACHE STRING "Product-analytics project key (empty: no analytics)")
set(PLOVERMINT_ANALYTICS_HOST "https://us.i.posthog.com" CACHE STRING "Product-analytics ingestion host")
set(PLOVERMINT_RELEASE_CHANNEL "linux" CACHE STRING "Channel of this build in the versions feed")
set(PLOVERMINT_OPENROUTER_API_URL "https://openrouter.ai/api/v1/" CACHE STRING
    "The AI gateway's API base address (its path ends in /api/v1/)")
set(PLOVERMINT_OPENROUTER_WEB_URL "https://openrouter.ai" CACHE STRING
    "The AI gateway's web site (its /auth, /settings/keys and /privacy pages)")

# Endpoints must be https unless they are on this machine (tests and local servers).
include(PlovermintUrls)
foreach(option PLOVERMINT_SERVER_URL PLOVERMINT_WEB_URL PLOVERMINT_GITHUB_URL PLOVERMINT_GOOGLE_AUTH_URL
        PLOVERMINT_GOOGLE_TOKEN_URL PLOVERMINT_APPLE_URL PLOVERMINT_AVATAR_URL PLOVERMINT_ANALYTICS_HOST
        PLOVERMINT_OPENROUTER_API_URL PLOVERMINT_OPENROUTER_WEB_URL)
    if(NOT "${${option}}" STREQUAL "")
        pm_require_secure_url(${option})
    endif()
endforeach()
if(NOT PLOVERMINT_OPENROUTER_API_URL MATCHES "/api/v1/$")
    message(FATAL_ERROR "PLOVERMINT_OPENROUTER_API_URL must end in /api/v1/, not \"${PLOVERMINT_OPENROUTER_API_URL}\"")
endif()
if(NOT PLOVERMINT_ERROR_DSN STREQUAL "" AND NOT PLOVERMINT_ERROR_DSN MATCHES "^https://[^@/]+@[^/]+/.+$"
        AND NOT PLOVERMINT_ERROR_DSN MATCHES "^http://[^@/]+@(127\\.[0-9.]+|localhost)(:[0-9]+)?/.+$")
    message(FATAL_ERROR "PLOVERMINT_ERROR_DSN must look like https://<key>@<host>/<project>")
endif()

# pm_cxx_string(<out> <value>): the value as a C++ string literal.
function(pm_cxx_string out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "\n" "\\n" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
