#!/usr/bin/env bash
# Lays out the data sets that no Debian package ships (../shared/data beside the checkout) as
# local dictionary sources in $VELTO_DEPS_DIR/sources, where the dictionary update's default
# addresses point, and names each one that is missing: where to get it, its licence, and what
# the program lacks without it. The dictionaries are built from what is there (EDICT,
# KANJIDIC2 and MeCab's dictionary come from Debian), so a missing set is a warning, not a
# failure. Called by scripts/setup.sh; safe to run again.
#
# usage: lay_out_data.sh   (VELTO_SHARED_DATA_DIR names another data folder)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${VELTO_DEPS_DIR:-$HOME/.cache/veltoscope-deps}"
shared_data="${VELTO_SHARED_DATA_DIR:-$here/../shared/data}"
shared_data="$(realpath -m "$shared_data")"
sources="$deps/sources"
mkdir -p "$sources"

log() { printf 'setup: %s\n' "$*" >&2; }

# folder|files in it|what it is|public source|licence|what the program lacks without it
data_sets=(
  "kanjivg|kvg_base.tar.xz|stroke-order paths of 6,703 characters (the files without a variant suffix, packed as tar.xz)|KanjiVG, https://github.com/KanjiVG/kanjivg (kanji/*.svg)|CC BY-SA 3.0|stroke order: the kanji page shows no strokes and no stroke animation"
  "kanjium|accents.txt|pitch accents of 124,137 words|kanjium, https://github.com/mifunetoshiro/kanjium (data/source_files/raw/accents.txt)|CC BY-SA 4.0|pitch accents: word cards show no accent pattern"
  "kanjium|lookalikes.txt|look-alike kanji|kanjium, https://github.com/mifunetoshiro/kanjium (data/source_files/raw/lookalikes.txt)|CC BY-SA 4.0|look-alike kanji on the kanji page"
  "kanjium|synonyms.txt antonyms.txt|kanji-level synonyms and antonyms|kanjium, https://github.com/mifunetoshiro/kanjium (data/source_files/raw/)|CC BY-SA 4.0|kanji synonyms and antonyms among related words"
  "jlpt|n1.csv n2.csv n3.csv n4.csv n5.csv|JLPT vocabulary lists, 8,128 words|open-anki-jlpt-decks, https://github.com/jamsinclair/open-anki-jlpt-decks (src/*.csv)|MIT|JLPT levels: no level on word cards and in the search, and velto_cli's level filters find nothing"
  "jmdict-2016-common|jmdict_eng_common.json.tgz|JMdict common entries of 2016 in JSON, the cross-references and antonyms|jmdict-simplified, https://github.com/scriptin/jmdict-simplified (jmdict-eng-common)|EDRDG licence (CC BY-SA 3.0)|cross-references and antonyms among related words (the words themselves come from Debian's EDICT)"
  "tatoeba|eng-jpn.tsv|Japanese-English sentence pairs, one pair a line: eng TAB jpn TAB English TAB Japanese|Tatoeba, https://tatoeba.org/en/downloads (as in the Tatoeba-Challenge test set eng-jpn)|CC BY 2.0 FR|example sentences: word cards and velto_cli --find-sentences have none, and Watch mode translates no stored line"
)

missing=0
declare -A linked=()
for row in "${data_sets[@]}"; do
  IFS='|' read -r folder files what source licence lacking <<<"$row"
  absent=()
  for f in $files; do
    [ -s "$shared_data/$folder/$f" ] || absent+=("$folder/$f")
  done
  if [ ${#absent[@]} -gt 0 ]; then
    missing=$((missing + 1))
    log "data set missing: ${absent[*]} (looked for in $shared_data)"
    printf '  what:       %s\n  source:     %s\n  licence:    %s\n  without it: %s\n' \
      "$what" "$source" "$licence" "$lacking" >&2
  fi
  # The folder is laid out whenever it is there: what it holds is used, what it lacks is skipped.
  # A link laid out earlier stays (another checkout may have made it); a file it no longer
  # reaches is skipped by the update as any missing one.
  if [ -z "${linked[$folder]:-}" ]; then
    linked[$folder]=1
    if [ -d "$shared_data/$folder" ]; then ln -sfn "$(cd "$shared_data/$folder" && pwd)" "$sources/$folder"; fi
  fi
done
if [ "$missing" -gt 0 ]; then
  log "the dictionaries are built without what is missing; put the files in $shared_data and run scripts/setup.sh again to add them"
else
  log "every data set is in place ($shared_data)"
fi
