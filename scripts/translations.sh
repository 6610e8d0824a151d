#!/usr/bin/env bash
# The programs' catalogs (translations/qd_<language>.ts), one for all sources.
#   scripts/translations.sh          brings every catalog up to date with the sources
#                                    (new texts come in unfinished; gone ones leave)
#   scripts/translations.sh --check  fails when a catalog is stale: a text of the sources
#                                    missing from it, a text it has that the sources lost,
#                                    or a text without a finished translation
# To add a language, run `scripts/translations.sh --new xx` (xx: its code, such as de),
# translate translations/qd_xx.ts with Qt Linguist, and build: CMake embeds every catalog.
set -euo pipefail
cd "$(dirname "$0")/.."

lupdate=${LUPDATE:-}
if [ -z "$lupdate" ]; then
  for c in /usr/lib/qt6/bin/lupdate /usr/lib/qt6/libexec/lupdate "$(command -v lupdate6 || true)"; do
    if [ -n "$c" ] && [ -x "$c" ]; then lupdate=$c; break; fi
  done
fi
if [ -z "$lupdate" ]; then
  echo "translations: lupdate not found (package qt6-l10n-tools)" >&2
  exit 1
fi

# QD_TR marks the texts of the parts that do not use Qt; -I src lets lupdate read the
# headers, so that a class's texts go under its full name (qd::TQuorinForm); no line
# numbers, so that a catalog changes only when its texts do.
run_lupdate() {
  "$lupdate" -silent -no-obsolete -locations none -tr-function-alias QT_TRANSLATE_NOOP+=QD_TR \
    -I src -extensions cpp,h src -ts "$@"
}

mode=${1:-update}
case $mode in
  update)
    run_lupdate translations/qd_*.ts
    ;;
  --new)
    lang=${2:?language code}
    run_lupdate "translations/qd_$lang.ts"
    ;;
  --check)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    cp translations/qd_*.ts "$tmp"/
    run_lupdate "$tmp"/qd_*.ts
    status=0
    for ts in translations/qd_*.ts; do
      if ! cmp -s "$ts" "$tmp/$(basename "$ts")"; then
        echo "translations: $ts is not up to date with the sources; run scripts/translations.sh"
        diff -u "$ts" "$tmp/$(basename "$ts")" | head -40
        status=1
      fi
      if grep -q 'type="\(unfinished\|vanished\|obsolete\)"' "$ts"; then
        echo "translations: $ts has texts without a finished translation:"
        grep -B2 'type="\(unfinished\|vanished\|obsolete\)"' "$ts" | grep '<source>' | head -40
        status=1
      fi
    done
    [ $status -eq 0 ] && echo "translations: every catalog is complete and current"
    exit $status
    ;;
  *)
    echo "usage: scripts/translations.sh [--check | --new LANG]" >&2
    exit 2
    ;;
esac
