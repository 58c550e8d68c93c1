# bash completion for tarn-gate-tuning-tool                -*- shell-script -*-
#
# The words are kept in the tables below: to add an option, a command word or
# a command's option, add it to its table (and to the manual page,
# packaging/tarn-gate-tuning-tool.1.in; packaging/check_words.sh compares them).

# Options before a command word, and those of them that take a value.
_tarn_gate_tuning_tool_options=(-env -tuning-host -namespace -agent -port -help -version)
_tarn_gate_tuning_tool_valued=(env tuning-host namespace agent port asset o output out f q severity decision)
# Command words, each with the options it takes.
declare -gA _tarn_gate_tuning_tool_commands=(
  [stats]="-asset -o -output -help"
  [events]="-asset -decided -q -severity -decision -o -output -help"
  [logs]="-asset -out -o -output -help"
  [summary]="-asset -o -output -help"
  [decide]="-f -dry-run -o -output -help"
  [help]=""
)

_tarn_gate_tuning_tool() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev="" joined="" command="" word name i
  COMPREPLY=()

  # The option whose value is being typed: "-env k", "-env=k" or "-env=" (bash
  # splits at "=" when it is a word break).
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  if [[ $cur == "=" ]]; then
    cur=""
  elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == -*=* ]]; then
    prev=${cur%%=*}
    joined=$prev=
    cur=${cur#*=}
  elif [[ $prev != -* ]]; then
    prev=""
  fi

  # The command word, if one was typed before the word being completed.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == -* ]]; then
      name=${word#-}
      name=${name#-}
      # A value follows unless it was joined with "=".
      if [[ $name != *=* && " ${_tarn_gate_tuning_tool_valued[*]} " == *" $name "* &&
        ${COMP_WORDS[i + 1]:-} != "=" ]]; then
        ((i++))
      fi
    elif [[ $word == "=" ]]; then
      ((i++))
    elif [[ -z $command ]]; then
      [[ -v "_tarn_gate_tuning_tool_commands[$word]" ]] || return 0 # the options end here
      command=$word
    fi
  done

  name=${prev#-}
  name=${name#-}
  if [[ -n $prev && " ${_tarn_gate_tuning_tool_valued[*]} " == *" $name "* ]]; then
    case $name in
      env) mapfile -t COMPREPLY < <(compgen -W "k8s docker embedded" -- "$cur") ;;
      o | output)
        word="text json"
        [[ $command == logs ]] && word+=" csv"
        mapfile -t COMPREPLY < <(compgen -W "$word" -- "$cur")
        ;;
      severity) mapfile -t COMPREPLY < <(compgen -W "critical high medium low" -- "$cur") ;;
      decision) mapfile -t COMPREPLY < <(compgen -W "benign malicious dismiss" -- "$cur") ;;
      out | f)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        [[ $name == f && - == "$cur"* ]] && COMPREPLY+=(-)
        ;;
    esac
    [[ -n $joined ]] && COMPREPLY=("${COMPREPLY[@]/#/$joined}")
    return 0
  fi

  if [[ $cur == -* ]]; then
    if [[ -n $command ]]; then
      mapfile -t COMPREPLY < <(compgen -W "${_tarn_gate_tuning_tool_commands[$command]}" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "${_tarn_gate_tuning_tool_options[*]}" -- "$cur")
    fi
  elif [[ -z $command || $command == help ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${!_tarn_gate_tuning_tool_commands[*]}" -- "$cur")
  fi
  return 0
}
complete -F _tarn_gate_tuning_tool tarn-gate-tuning-tool
