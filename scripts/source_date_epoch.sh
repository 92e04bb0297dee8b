# Sourced: exports SOURCE_DATE_EPOCH (unless set) as the time of the last commit, or from a
# source tarball with no history, that of the changelog's last entry; CPack and gzip then give
# the same package from the same sources.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    _globz_src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    if [ -e "$_globz_src/.git" ]; then
        SOURCE_DATE_EPOCH="$(git -C "$_globz_src" log -1 --format=%ct)"
    else
        SOURCE_DATE_EPOCH="$(date -d "$(sed -n 's/^ -- .*>  //p' "$_globz_src/dist/changelog" |
            head -1)" +%s)"
    fi
    export SOURCE_DATE_EPOCH
    unset _globz_src
fi
