# cmake -DURL=<address> -P require_secure_url.cmake: fails as a configuration with that server
# address would.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/PlovermintUrls.cmake)
set(PLOVERMINT_SERVER_URL "${URL}")
pm_require_secure_url(PLOVERMINT_SERVER_URL)
