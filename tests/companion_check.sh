#!/bin/sh
# The command-line companion: its output for small counts, and exit status 2
# with a one-line message for every refused argument.
#   companion_check.sh VERSION lf|crlf COMMAND...
# COMMAND is the companion, after an emulator where it needs one; crlf is the
# line end of Windows, whose text-mode output writes CR LF for every line break;
# VERSION is the project's, which --version names.
set -u
version="$1"
line_end="$2"
shift 2
failures=0
fail() {
    echo "$*" >&2
    failures=$((failures + 1))
}
# The companion once, its output passed on.  Under Wine (crlf) a call that
# ends with status 1 and has written nothing never reached the program, which
# says why on every failure it has: Wine's own start-up failed (seen once in
# hundreds of runs, after the server's restart for another display).  Such a
# call runs once more, and says so; a second such failure stands.
companion() {
    # fd 3, the log, stays closed to the program: a Wine server it starts
    # would keep it, and with it the test's output, open for good.
    if [ "$line_end" != crlf ]; then
        "$@" 3>&-
        return
    fi
    out="${TMPDIR:-/tmp}/companion-out.$$"
    err="${TMPDIR:-/tmp}/companion-err.$$"
    for attempt in 1 2; do
        "$@" >"$out" 2>"$err" 3>&-
        status=$?
        if [ "$status" -ne 1 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" -eq 2 ]; then
            break
        fi
        echo "companion_check: '$*' ended with status 1 and no output; once more" >&3
    done
    cat "$out"
    cat "$err" >&2
    rm -f "$out" "$err"
    return "$status"
}
exec 3>&2
# The output with the platform's line ends checked and taken off.
plain() {
    if [ "$line_end" = crlf ]; then
        if printf '%s' "$1" | od -An -c | tr -d ' \n' | grep -q '[^\r]\\n'; then
            echo "a line ends without CR LF" >&2
            return 1
        fi
        printf '%s' "$1" | tr -d '\r'
    else
        printf '%s' "$1"
    fi
}

expected="3,
141592653589 793238462643 3"
raw=$(companion "$@" 25; echo x)
actual=$(plain "${raw%x}") || fail "machinpi 25: wrong line ends"
[ "$actual" = "$expected" ] || fail "machinpi 25 printed: $actual"

# 0 decimals: the integer part and the comma on a line of their own, nothing after.
zero=$(companion "$@" 0 | od -An -c | tr -s ' ')
if [ "$line_end" = crlf ]; then zero_expected=" 3 , \r \n"; else zero_expected=" 3 , \n"; fi
[ "$zero" = "$zero_expected" ] || fail "machinpi 0 printed the bytes:$zero"

timing=$(companion "$@" 12 --time 2>&1 >/dev/null | tr -d '\r')
case "$timing" in
    "Rechenzeit = "*" s") ;;
    *) fail "machinpi --time wrote: $timing" ;;
esac

for argument in "" abc -5 6500001 2147483648 " 7" 0x10 "1 2" 12a; do
    message=$(companion "$@" "$argument" 2>&1 >/dev/null)
    status=$?
    lines=$(printf '%s\n' "$message" | wc -l)
    if [ "$status" -ne 2 ] || [ "$lines" -ne 1 ]; then
        fail "machinpi '$argument': status $status, message: $message"
    fi
done
companion "$@" 12 13 >/dev/null 2>&1
[ $? -eq 2 ] || fail "two counts were accepted"

# The options: refused values, as one line and status 2 each.
for options in "--threads 0" "--threads 257" "--threads abc" "--threads -3" "--threads" "--kernel sse4" \
    "--kernel" "--unknown" "--method" "--method agm" "--method Splitting"; do
    # shellcheck disable=SC2086 # each row is a list of words
    message=$(companion "$@" 12 $options 2>&1 >/dev/null)
    status=$?
    lines=$(printf '%s\n' "$message" | wc -l)
    if [ "$status" -ne 2 ] || [ "$lines" -ne 1 ]; then
        fail "machinpi 12 $options: status $status, message: $message"
    fi
done
# An unknown method is refused by naming both.
case "$(companion "$@" 12 --method agm 2>&1)" in
    *registers*splitting*) ;;
    *) fail "machinpi --method agm does not name both methods" ;;
esac
help=$(companion "$@" --help)
status=$?
case "$help" in
    Aufruf:*--threads*--kernel*--method*) [ "$status" -eq 0 ] || fail "machinpi --help: status $status" ;;
    *) fail "machinpi --help printed: $help" ;;
esac
version_line=$(companion "$@" --version | tr -d '\r')
[ "$version_line" = "machinpi $version" ] || fail "machinpi --version printed: $version_line"
# Valid options change how, never what: the same text on one worker, on more
# workers than shares, and with each kernel the CPU has.
reference=$(companion "$@" 20000 | cksum)
for options in "--threads 1" "--threads 256" "--kernel portable" "--kernel avx2 --threads 2" "--kernel avx512" \
    "--method registers" "--method splitting" "--method splitting --threads 1" "--threads 3 --method splitting"; do
    # shellcheck disable=SC2086
    output=$(companion "$@" 20000 $options 2>&1)
    status=$?
    case "$output" in
        *"diese CPU kann es nicht"*) continue ;;  # a kernel this machine lacks is refused, not faked
    esac
    [ "$status" -eq 0 ] && [ "$(printf '%s\n' "$output" | cksum)" = "$reference" ] ||
        fail "machinpi 20000 $options: status $status, other text"
done

# --verify: the text once, the agreement of Størmer's formula on standard error, status 0;
# a recomputed text with a decimal flipped (the companion's test hook) gives status 3
# and names the decimal; bad arguments stay status 2.
for method in registers splitting; do
    verified=$(companion "$@" 5000 --method "$method" --verify 2>"${TMPDIR:-/tmp}/verify.$$" | cksum)
    status=$?
    said=$(tr -d '\r' <"${TMPDIR:-/tmp}/verify.$$")
    [ "$status" -eq 0 ] && [ "$verified" = "$(companion "$@" 5000 | cksum)" ] || fail "machinpi 5000 --method $method --verify: status $status"
    case "$said" in
        "Gegenprobe mit der Formel von St"*"rmer: alle 5"*"000 Dezimalen gleich ("*" s)") ;;
        *) fail "machinpi --method $method --verify said: $said" ;;
    esac
done
said=$(MACHINPI_VERIFY_FAULT=1234 companion "$@" 5000 --verify 2>&1 >/dev/null | tr -d '\r')
case "$said" in
    *"ab Stelle 1"*"234 ab"*) ;;
    *) fail "a flipped decimal under --verify said: $said" ;;
esac
MACHINPI_VERIFY_FAULT=1234 companion "$@" 5000 --verify >/dev/null 2>&1
status=$?
[ "$status" -eq 3 ] || fail "a flipped decimal under --verify: status $status"
companion "$@" 5000 --verify --method agm >/dev/null 2>&1
[ $? -eq 2 ] || fail "--verify with a bad method was not refused with status 2"
rm -f "${TMPDIR:-/tmp}/verify.$$"

# A result that does not reach its reader is a failure: a full disk, a
# reader gone.  Status 1 and a German message, for every count.  A failed
# run prints nothing; a check that fails keeps the printed text.
if [ "$line_end" = lf ] && [ -w /dev/full ]; then
    for count in 0 1000 200000; do
        for verify in "" --verify; do
            said=$(companion "$@" $count $verify 2>&1 >/dev/full)
            status=$?
            [ "$status" -eq 1 ] || fail "machinpi $count $verify >/dev/full: status $status"
            case "$said" in
                *"nicht auf die Standardausgabe schreiben"*) ;;
                *) fail "machinpi $count $verify >/dev/full said: $said" ;;
            esac
        done
    done
    piped="${TMPDIR:-/tmp}/piped.$$"
    { companion "$@" 300000 2>"$piped.err"; echo $? >"$piped"; } | head -c 1 >/dev/null
    [ "$(cat "$piped")" = 1 ] || fail "machinpi 300000 into a closed pipe: status $(cat "$piped")"
    grep -q "nicht auf die Standardausgabe schreiben" "$piped.err" || fail "machinpi into a closed pipe said: $(cat "$piped.err")"
    rm -f "$piped" "$piped.err"
fi
# Under an address-space limit a run either prints pi or is refused with
# the message and status 1, the check too; never GMP's abort (134).
# Not where a sanitizer reserves its own address space.
if [ "$line_end" = lf ] && [ -z "${MACHINPI_SANITIZED:-}" ]; then
    right=$(companion "$@" 1000000 | cksum)
    for limit in 40 60 80 100 120 140 160 200 300; do
        out="${TMPDIR:-/tmp}/limited.$$"
        (ulimit -v $((limit * 1024)) && exec "$@" 1000000 --method splitting --verify) >"$out" 2>"$out.err" 3>&-
        status=$?
        case "$status" in
            0) [ "$(cksum <"$out")" = "$right" ] || fail "under $limit MB: wrong decimals" ;;
            1) grep -q "Nicht gen.*gend Speicher" "$out.err" ||
                   fail "under $limit MB: status 1 without the message: $(cat "$out.err")"
               [ ! -s "$out" ] || [ "$(cksum <"$out")" = "$right" ] || fail "under $limit MB: wrong decimals before the refusal" ;;
            *) fail "under $limit MB: status $status, $(cat "$out.err")" ;;
        esac
        rm -f "$out" "$out.err"
    done
fi
# A failed task of each kind, on 1, 3 and 8 workers (one worker makes one chunk
# a series, no merge and no plan): status 1, a message, nothing printed.
for case in 1:chunk 1:division 1:conversion 3:chunk 3:merge 3:division 3:conversion \
            8:chunk 8:merge 8:plan 8:division 8:conversion; do
    threads=${case%%:*} step=${case#*:}
    out=$(MACHINPI_TASK_FAULT=$step companion "$@" 150000 --method splitting --threads "$threads" 2>"${TMPDIR:-/tmp}/fault.$$")
    status=$?
    said=$(cat "${TMPDIR:-/tmp}/fault.$$")
    rm -f "${TMPDIR:-/tmp}/fault.$$"
    [ "$status" -eq 1 ] && [ -z "$out" ] && [ -n "$said" ] ||
        fail "a failed task in '$step' on $threads: status $status, $(printf '%s' "$out" | wc -c) bytes out, said '$said'"
done
MACHINPI_TASK_FAULT=check companion "$@" 5000 --method registers --verify >"${TMPDIR:-/tmp}/kept.$$" 2>/dev/null
status=$?
kept=$(cksum <"${TMPDIR:-/tmp}/kept.$$")
rm -f "${TMPDIR:-/tmp}/kept.$$"
[ "$status" -eq 1 ] && [ "$kept" = "$(companion "$@" 5000 | cksum)" ] ||
    fail "a cross-check that fails: status $status, the printed text not kept"

# --compare FILE: the file's decimals against pi; 0 when all agree, 3 with
# the first differing place, 2 for a file it cannot read or without decimals.
compared="${TMPDIR:-/tmp}/compared.$$"
companion "$@" 5000 >"$compared"
said=$(companion "$@" --compare "$compared" | tr -d '\r')
status=$?
[ "$said" = "Alle 5 000 Dezimalen stimmen mit π überein." ] || fail "--compare of its own text said: $said"
companion "$@" --compare "$compared" >/dev/null 2>&1
[ $? -eq 0 ] || fail "--compare of its own text: not status 0"
# decimal 4 000 changed, the text as one unbroken line after "3."
tr -d ' \r\n' <"$compared" | sed 's/^3,/3./' | awk '{ d = substr($0, 4002, 1); r = (d == "9") ? "0" : d + 1; print substr($0, 1, 4001) r substr($0, 4003) }' >"$compared.wrong"
said=$(companion "$@" --compare "$compared.wrong" | tr -d '\r')
companion "$@" --compare "$compared.wrong" >/dev/null 2>&1
status=$?
case "$said" in
    "Die ersten 3"*"999 Dezimalen stimmen mit π überein; ab Stelle 4"*"000 weicht der Text ab ("?" statt "?")."*) ;;
    *) fail "--compare of a changed decimal said: $said" ;;
esac
[ "$status" -eq 3 ] || fail "--compare of a changed decimal: status $status"
printf 'keine Ziffern\n' >"$compared.none"
for file in "$compared.none" "$compared.missing"; do
    companion "$@" --compare "$file" >/dev/null 2>&1
    status=$?
    [ "$status" -eq 2 ] || fail "--compare $file: status $status"
done
rm -f "$compared" "$compared.wrong" "$compared.none"

exit "$failures"
