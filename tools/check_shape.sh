#!/usr/bin/env bash
# check_shape.sh [--strict] [<source tree>]
#
# Two checks on the source tree (default: the current folder):
#
# (a) Result numbers by name. In a component that names its result numbers in a
#     table, its code compares and returns them by name: a bare table number after
#     == or !=, in a case label, after return or as a ?: answer is listed, and the
#     check fails. 0 and 1 are left out (counts and flags use them everywhere).
# (b) Component shape. Every component folder has CMakeLists.txt, README.md and
#     tests/, and a program's main() lies in its app/ folder. Code at its top
#     lies in app/, include/, src/ and tests/ only, or in a part of its own with
#     an include/ folder (a client interface such as iface/); role folders go
#     under src/. A fuzz target (a definition of LLVMFuzzerTestOneInput) lies in
#     the top fuzz/ folder. Departures are listed; they fail the check only with
#     --strict.
#
# Exit codes: 0 passed, 1 failed, 2 usage.
set -u

strict=0
root=.
for arg in "$@"; do
  case $arg in
    --strict) strict=1 ;;
    -h | --help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "check_shape: unknown option $arg" >&2; exit 2 ;;
    *) root=$arg ;;
  esac
done
cd "$root" || exit 2

# ---- (a) Result numbers by name.
# component code | its result table | sub-folders left out: those that number
# their own states in the same range (the markup parser, the compressor).
tables=(
  "lumopmon/src|lumopmon/src/device/lumo_results.h|markup image"
  "slimhost/src|slimhost/src/common/slim_errors.h|"
)

bare=0
for entry in "${tables[@]}"; do
  IFS='|' read -r code table skip <<<"$entry"
  if [[ ! -f $table ]]; then
    echo "results: $table is missing"
    bare=$((bare + 1))
    continue
  fi
  numbers=$(sed -nE 's/^inline constexpr [A-Za-z_ ]+ = (0x[0-9A-Fa-f]+|[0-9]+);.*/\1/p' "$table" |
            grep -vxE '0|1' | sort -u | paste -sd'|')
  [[ -z $numbers ]] && continue
  prune=()
  for s in $skip; do prune+=(-path "$code/$s" -prune -o); done
  mapfile -t files < <(find "$code" "${prune[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
  hits=$(NUMBERS="$numbers" TABLE="$table" perl -ne '
    BEGIN { $n = $ENV{NUMBERS}; }
    next if $ARGV eq $ENV{TABLE};
    my $l = $_; $l =~ s{//.*}{};
    print "$ARGV:$.: $_" if $l =~ /(?:[=!]=\s*|\bcase\s+|\breturn\s+|\?\s*)(?:$n)\b/i
                          || $l =~ /(?<![\w.])(?:$n)\s*[=!]=/i;
  } continue { close ARGV if eof' "${files[@]}")
  if [[ -n $hits ]]; then
    echo "results: bare numbers of $table in $code (use the names):"
    echo "$hits" | sed 's/^/  /'
    bare=$((bare + $(echo "$hits" | wc -l)))
  fi
done

# ---- (b) Component shape: the top-level folders that hold code, beside the
# stand-in, the simulators, the shared tests, tools, benches and build files.
not_components='^(platform|sim|tests|tools|bench|fuzz|cmake|build.*)$'
departures=0
depart() {
  echo "shape: $1"
  departures=$((departures + 1))
}
for dir in */; do
  dir=${dir%/}
  [[ $dir =~ $not_components ]] && continue
  [[ -n $(find "$dir" -type f \( -name '*.cpp' -o -name '*.h' \) -print -quit) ]] || continue
  [[ -f $dir/CMakeLists.txt ]] || depart "$dir: no CMakeLists.txt"
  [[ -f $dir/README.md ]] || depart "$dir: no README.md"
  [[ -d $dir/tests ]] || depart "$dir: no tests/"
  while IFS= read -r main; do
    [[ $main == "$dir"/app/* ]] || depart "$dir: main() outside app/: $main"
  done < <(grep -rlE '^\s*int\s+main\s*\(' --include='*.cpp' "$dir" | grep -v '/tests/' | sort)
  for sub in "$dir"/*/; do
    sub=${sub%/}
    case ${sub##*/} in app | include | src | tests) continue ;; esac
    [[ -d $sub/include ]] && continue
    [[ -n $(find "$sub" -type f \( -name '*.cpp' -o -name '*.h' \) -print -quit) ]] || continue
    depart "$dir: role folder at the top (belongs under src/): $sub/"
  done
done

# A definition of the fuzzer's entry (not a test's declaration of it, which ends in ';').
while IFS= read -r target; do
  depart "fuzz target outside fuzz/: $target"
done < <(grep -rlE --include='*.cpp' --exclude-dir='build*' --exclude-dir=.git \
           'LLVMFuzzerTestOneInput\s*\([^;]*$' . | sed 's#^\./##' | grep -v '^fuzz/' | sort)

echo "check_shape: $bare bare result number(s), $departures shape departure(s)$([[ $strict == 0 ]] && echo ' (reported only)')"
((bare > 0)) && exit 1
((strict == 1 && departures > 0)) && exit 1
exit 0
