#!/bin/bash
# Every include of the program's own sources points down the layers:
# app -> window -> memo's accessible interface -> memo widget -> memo editor -> memo history -> memo model
# -> run control -> result text -> computation -> engine and binary splitting -> pass pipeline -> scheduler -> share plan -> kernels
# -> certification -> plan -> registers.  A file includes only rooms below its own and headers of its own
# room; a source file of no known room fails, so a new file has to be placed in the table.
set -u
root=${1:?usage: include_layers.sh SOURCE_DIR}

# The room of a file, by its name without the extension.
room_of() {
    case "$1" in
        TRegister | Stopwatch | IntegerEntry) echo 0 ;;
        PrecisionPlan | MachinTerms | ComputationMethod) echo 1 ;;
        Certification) echo 2 ;;
        SeriesKernel*) echo 3 ;;
        SharePlan) echo 4 ;;
        WorkerScheduler) echo 5 ;;
        PassPipeline) echo 6 ;;
        SeriesEngine | BinarySplitting | GmpInteger) echo 7 ;;
        MachinPi) echo 8 ;;
        PiText | KnownDecimals) echo 9 ;;
        RunControl) echo 10 ;;
        DigitMemoModel | DigitMemoDecimals | DigitStatistics) echo 11 ;;
        DigitMemoHistory) echo 12 ;;
        DigitMemoEditor) echo 13 ;;
        DigitMemo | DigitFindBar | WindowColours | WindowAccessibility | SaveText | DigitStatisticsDialog) echo 14 ;;
        DigitMemoAccessible) echo 15 ;;
        TForm1 | ui_TForm1) echo 16 ;;
        main | machinpi) echo 17 ;;
        *) echo unknown ;;
    esac
}

status=0
while IFS= read -r -d '' file; do
    name=$(basename "${file%.*}")
    own=$(room_of "$name")
    if [[ $own == unknown ]]; then
        echo "${file#"$root"/}: in no room of the layer table"
        status=1
        continue
    fi
    while IFS= read -r included; do
        target=$(basename "${included%.*}")
        # Generated moc files belong to the file that includes them.
        [[ $target == moc_* || $target == *.moc ]] && continue
        there=$(room_of "$target")
        if [[ $there == unknown ]]; then
            echo "${file#"$root"/}: includes \"$included\", which is in no room"
            status=1
        elif ((there > own)); then
            echo "${file#"$root"/}: includes \"$included\", a room above its own"
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$root/uLazRegisterArithDyn" "$root/uMachinPiRegister" "$root/app" "$root/tools" \
    -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if ((status == 0)); then
    echo "every include points down the layers"
fi
exit $status
