#!/usr/bin/env bash
# Keeps the words of the bash completion, the manual page and the tool's -help
# in step, and checks what the completion offers.
#   check_words.sh PACKAGING_DIR BUILT_TOOL
set -euo pipefail
dir=$1 tool=$2
completion=$dir/tarn-gate-tuning-tool.bash
man=$dir/tarn-gate-tuning-tool.1.in
status=0
fail() { echo "words: $*" >&2; status=1; }
sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }
same() { # WHAT A B
  if [[ $2 != "$3" ]]; then fail "$1 differ: [$2] and [$3]"; fi
}

# shellcheck source=tarn-gate-tuning-tool.bash
source "$completion"
comp_options=$(sorted <<<"${_tarn_gate_tuning_tool_options[*]}")
comp_commands=$(sorted <<<"${!_tarn_gate_tuning_tool_commands[*]}")
comp_command_options=$(sorted <<<"${_tarn_gate_tuning_tool_commands[*]}")

# The manual page's words: the first word after each .TP of a section, and
# a second name written after it as in ".BR \-o ", " \-output".
man_words() { # SECTION
  sed -n "/^\\.SH $1\$/,/^\\.SH /p" "$man" | grep -A1 '^\.TP' | grep '^\.B' |
    awk '{print $2; if ($3 == "\",") print $5}' | sed 's/\\-/-/g; s/"//g' | sorted
}
# The option names of a help text's option lines, a second name included
# ("  -o, -output {text|json}").
help_options() {
  grep -oE '^  -[a-z-]+(, -[a-z-]+)*' | tr -d ',' | sorted
}
man_options=$(man_words OPTIONS)
man_command_section=$(man_words "COMMAND MODE")
man_commands=$(tr ' ' '\n' <<<"$man_command_section" | grep -v '^-' | sorted)
man_command_options=$(tr ' ' '\n' <<<"$man_command_section" | grep '^-' | sorted)

same "options of the completion and the manual page" "$comp_options" "$man_options"
same "command words of the completion and the manual page" "$comp_commands" "$man_commands"
same "command options of the completion and the manual page" "$comp_command_options" "$man_command_options"

# The options the tool itself lists. It opens its log first, so it runs in a
# private mount namespace with an empty /var/log (root only).
if [[ $(id -u) -eq 0 ]] && unshare -m true 2>/dev/null; then
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/tg-words.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  mkdir "$tmp/log"
  mkdir "$tmp/nobin"
  ask() { # ARGS...: what the tool prints, with no outside programs to find
    (cd "$tmp" && unshare -m sh -c 'mount --bind "$1" /var/log && PATH=$2 && shift 2 && exec "$@"' sh \
      "$tmp/log" "$tmp/nobin" "$tool" "$@" </dev/null 2>/dev/null) || true
  }
  global_options=$(ask -help | help_options)
  same "options of -help and the completion" "$global_options" "$comp_options"

  # The command mode's own help: its words, and each command's options.
  overview=$(ask help)
  if grep -q '^Commands:' <<<"$overview"; then
    tool_commands=$(sed -n '/^Commands:/,/^$/p' <<<"$overview" | grep -o '^  [a-z][a-z-]*' | sorted)
    same "command words of the tool's help and the completion" "$tool_commands" "$comp_commands"
    for word in ${!_tarn_gate_tuning_tool_commands[*]}; do
      [[ $word == help ]] && continue
      tool_options=$(ask help "$word" | sed -n '/^Options:/,/^$/p' | help_options)
      same "options of the tool's help $word and the completion" "$tool_options" \
        "$(sorted <<<"${_tarn_gate_tuning_tool_commands[$word]}")"
    done
  else
    echo "words: the tool has no command mode yet; its command words are not compared" >&2
  fi
else
  echo "words: not root, so -help is not compared" >&2
fi

# What the completion offers, typed line -> offers (sorted; "" for nothing).
while IFS='|' read -r line want; do
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _tarn_gate_tuning_tool
  got=$(sorted <<<"${COMPREPLY[*]}")
  same "offers for \"$line\"" "$got" "$(sorted <<<"$want")"
done <<'CASES'
tarn-gate-tuning-tool -e|-env
tarn-gate-tuning-tool -env |docker embedded k8s
tarn-gate-tuning-tool --env=d|--env=docker
tarn-gate-tuning-tool -env = e|embedded
tarn-gate-tuning-tool -namespace waf -p|-port
tarn-gate-tuning-tool -env k8s |decide events help logs stats summary
tarn-gate-tuning-tool -port 9999 st|stats
tarn-gate-tuning-tool events -|-asset -decided -decision -help -o -output -q -severity
tarn-gate-tuning-tool stats -o |json text
tarn-gate-tuning-tool stats --output=j|--output=json
tarn-gate-tuning-tool logs 5a9b -o |csv json text
tarn-gate-tuning-tool events -severity |critical high low medium
tarn-gate-tuning-tool events -decision m|malicious
tarn-gate-tuning-tool decide -d|-dry-run
tarn-gate-tuning-tool help |decide events help logs stats summary
tarn-gate-tuning-tool summary f3a1 -|-asset -help -o -output
tarn-gate-tuning-tool summary f3a1 -o |json text
tarn-gate-tuning-tool unknown -|
tarn-gate-tuning-tool -tuning-host |
CASES
exit $status
