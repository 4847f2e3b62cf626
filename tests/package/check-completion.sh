#!/usr/bin/env bash
# The bash completion of the three programs against what their --help lists: every
# option (and, for qrd20-tool, every command and its options) is offered and nothing
# else, an option whose help names its choices completes to exactly those, and values
# that are files or folders complete as such. The programs themselves are run to ask.
# Usage: check-completion.sh PROGRAM_DIR COMPLETION_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
completions=$(cd "$2" && pwd)
framework=/usr/share/bash-completion/bash_completion
[ -f "$framework" ] || { echo "check-completion: $framework missing (package bash-completion)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "check-completion: $*" >&2
    failures=$((failures + 1))
}

# What completing LINE offers, one candidate a line, sorted: LINE as typed up to the
# cursor at its end, split into words as bash splits them for completion ('=' is a
# word of its own). Runs in a clean shell from $work, with the programs on PATH.
complete_line() {
    local line=$1
    (cd "$work" && PATH="$bin:$PATH" bash --norc --noprofile -c '
        source "$1"
        line=$3
        program=${line%% *}
        source "$2/$program"
        words=() word=""
        for ((i = 0; i < ${#line}; i++)); do
            c=${line:i:1}
            if [[ $c == " " ]]; then
                [[ -z $word ]] || words+=("$word")
                word=""
            elif [[ $c == "=" ]]; then
                [[ -z $word ]] || words+=("$word")
                words+=("=")
                word=""
            else
                word+=$c
            fi
        done
        words+=("$word")
        [[ ${words[-2]:-} != "=" || -n $word ]] || unset "words[-1]"
        COMP_WORDS=("${words[@]}")
        COMP_CWORD=$((${#words[@]} - 1))
        COMP_LINE=$line
        COMP_POINT=${#line}
        function=$(complete -p "$program" | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
        [[ -n $function ]] || exit 1
        "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"
    ' check-completion "$framework" "$completions" "$line") | sed '/^$/d' | sort -u
}

# Expects completing LINE to offer exactly the words given after it.
expect() {
    local line=$1 offered wanted missing extra
    shift
    offered=$(complete_line "$line") || { fail "'$line': the completion failed"; return; }
    wanted=$(printf '%s\n' "$@" | sed '/^$/d' | sort -u)
    [ "$offered" != "$wanted" ] || return 0
    missing=$(comm -13 <(echo "$offered") <(echo "$wanted") | tr '\n' ' ')
    extra=$(comm -23 <(echo "$offered") <(echo "$wanted") | tr '\n' ' ')
    fail "'$line'${missing:+ lacks [${missing% }]}${extra:+ offers also [${extra% }]}"
}

for program in qrd20-installer qrd20-sim qrd20-tool; do
    bash -n "$completions/$program" || { fail "$program: the completion does not parse"; exit 1; }
done

# The long options a help text names anywhere.
options_in() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }

# Option lines "  --name [VALUE]  text" with their continuation lines, as
# "name<TAB>VALUE<TAB>text" one option a line.
option_table() {
    awk '
        /^  --[a-z]/ {
            if (name != "") print name "\t" value "\t" text
            name = $1; rest = substr($0, index($0, $1) + length($1))
            value = ""
            if (match(rest, /^ [^ ]+/)) { value = substr(rest, 2, RLENGTH - 1); rest = substr(rest, RLENGTH + 1) }
            sub(/^ +/, "", rest); text = rest; next
        }
        /^                 +[^ -]/ && name != "" { line = $0; sub(/^ +/, "", line); text = text " " line; next }
        { if (name != "") print name "\t" value "\t" text; name = "" }
        END { if (name != "") print name "\t" value "\t" text }'
}

# The choices an option's help names: "a | b | c" in its text (after any "label:" and
# without remarks in parentheses), or a value written as "a|b".
choices_of() {
    local value=$1 text=$2
    if [[ $value == *"|"* ]]; then
        tr '|' '\n' <<<"$value"
        return
    fi
    text=$(sed -e 's/([^)]*)//g' -e 's/^[^|]*: //' <<<"$text")
    [[ $text == *" | "* ]] || return 0
    tr '|' '\n' <<<"$text" | sed -e 's/^ *//' -e 's/ *$//'
}

check_options_and_choices() {
    local program=$1 help name value text
    help=$("$bin/$program" --help)
    # shellcheck disable=SC2046
    expect "$program --" $(options_in <<<"$help")
    while IFS=$'\t' read -r name value text; do
        choices=$(choices_of "$value" "$text")
        [ -z "$choices" ] || expect "$program $name " $choices
    done < <(option_table <<<"$help")
}

check_options_and_choices qrd20-installer
check_options_and_choices qrd20-sim

# qrd20-tool: the commands, then each command's own options.
tool_help=$("$bin/qrd20-tool" --help)
commands=$(awk '/^commands:/ { listing = 1; next } listing && NF { print $1 }' <<<"$tool_help")
[ -n "$commands" ] || fail "qrd20-tool --help lists no command"
# shellcheck disable=SC2086
expect "qrd20-tool " $commands
for command in $commands; do
    synopsis=$(awk -v c="$command" '$1 == c { sub(/ {2,}.*/, ""); print }' <<<"$tool_help")
    # shellcheck disable=SC2046
    expect "qrd20-tool $command -" $(options_in <<<"$synopsis")
done
# payload-dump's ITEM is one of the items payload-info lists.
# shellcheck disable=SC2046
expect "qrd20-tool payload-dump " $("$bin/qrd20-tool" payload-info | awk '{print $1}')

# Values: --port offers the ports the installer would search (here QRD20_PORTS), in
# either form; files and folders where the value is one.
mkdir "$work/unit-dir"
touch "$work/trace.txt"
export QRD20_PORTS="$work/ttyA:$work/ttyB"
touch "$work/ttyA" "$work/ttyB"
expect "qrd20-installer --port $work/tty" "$work/ttyA" "$work/ttyB"
expect "qrd20-installer --port=$work/tty" "$work/ttyA" "$work/ttyB"
expect "qrd20-installer --trace tr" trace.txt
expect "qrd20-sim --state-dir " unit-dir
expect "qrd20-tool show-settings tr" trace.txt
expect "qrd20-tool pack --level 9 tr" trace.txt

if ((failures)); then
    echo "check-completion: $failures failure(s)" >&2
    exit 1
fi
echo "check-completion: qrd20-installer, qrd20-sim and qrd20-tool complete what their --help lists"
