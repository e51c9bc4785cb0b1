#!/usr/bin/env bash
# Lays out the published corpus in the local download server folder, so that the program's
# "Download dictionaries" works without a server of the makers: the main database is built from
# the dictionary sources by velto_cli in a throwaway folder (or taken from --from), written as a
# checked reader copy, packed as "corpus.db3" in velto_corpus.tar.gz and named with its SHA-256
# in corpus/velto_corpus_manifest.json. Quick when the server folder already holds a corpus.
#
# A dictionary whose local source is not laid out (a data set of ../shared/data) is left out with
# a message (scripts/lay_out_data.sh names where to get it); EDICT, KANJIDIC2 and MeCab's
# dictionary come from Debian, so the corpus always has working lookups.
#
# usage: publish_corpus.sh [--from DATABASE] [--server FOLDER] [--settings FILE] [--force]
#   --settings FILE  the settings velto_cli builds the dictionaries with (addresses of one's own)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTO_BUILD_DIR:-$here/build}"
deps="${VELTO_DEPS_DIR:-$HOME/.cache/veltoscope-deps}"
server="$deps/server"
from=""
settings=""
force=0
while [ $# -gt 0 ]; do
  case "$1" in
    --from) from="$2"; shift 2 ;;
    --server) server="$2"; shift 2 ;;
    --settings) settings="$2"; shift 2 ;;
    --force) force=1; shift ;;
    *) echo "publish_corpus.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

log() { printf 'publish: %s\n' "$*" >&2; }

corpus_dir="$server/corpus"
manifest="$corpus_dir/velto_corpus_manifest.json"
archive="$corpus_dir/velto_corpus.tar.gz"
if [ "$force" = 0 ] && [ -z "$from" ] && [ -s "$manifest" ] && [ -s "$archive" ] && grep -q installed_size "$manifest"; then
  log "the server folder already holds a corpus ($corpus_dir)"
  exit 0
fi

cli="$build/bin/velto_cli"
[ -x "$cli" ] || { log "$cli is missing: build first (scripts/build.sh)"; exit 1; }

# velto_cli runs from a folder of its own with the build-tree marker beside it, so its
# settings, downloads and database all stay in the throwaway folder.
work="$(mktemp -d "${TMPDIR:-/tmp}/velto-publish-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/pack"
cp "$cli" "$work/bin/velto_cli"
touch "$work/bin/.velto-build-tree"
[ -z "$settings" ] || cp "$settings" "$work/bin/config.yml"

if [ -z "$from" ]; then
  log "building the dictionaries from their sources (about a minute)"
  "$work/bin/velto_cli" --update
  from="$work/bin/db/corpus.db3"
fi
[ -s "$from" ] || { log "no database to publish at $from"; exit 1; }

"$work/bin/velto_cli" --corpus "$from" --make-reader-corpus "$work/pack/corpus.db3" >&2
log "packing the corpus"
tar --format=ustar -C "$work/pack" -cf - corpus.db3 | gzip -6 > "$work/velto_corpus.tar.gz"
sum=$(sha256sum "$work/velto_corpus.tar.gz" | cut -d' ' -f1)

mkdir -p "$corpus_dir"
mv "$work/velto_corpus.tar.gz" "$archive.tmp"
mv "$archive.tmp" "$archive"
printf '{"name": "velto_corpus", "url": "velto_corpus.tar.gz", "sha256": "%s", "size": %s, "installed_size": %s}\n' \
  "$sum" "$(stat -c %s "$archive")" "$(stat -c %s "$work/pack/corpus.db3")" > "$manifest.tmp"
mv "$manifest.tmp" "$manifest"
log "published $archive ($sum)"
