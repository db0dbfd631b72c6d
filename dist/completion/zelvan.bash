# bash completion for zelvan-updater, zelvan-server, zelvan-db and zelvan-fleet. The
# subcommands and options are read from the programs' own --help, so they
# follow the programs. Database files are completed as any file: the .zdb
# ending is a convention, sample databases have none.

# The --help of "$@" on stdout.
_zelvan_help() {
  "$@" --help 2>/dev/null
}

# Names listed under "Subcommands:" in the help text $1.
_zelvan_subcommands() {
  sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p' <<<"$1"
}

# Options in the help text $1; with $2 = valued, only those that take a value
# (shown as "--name TYPE").
_zelvan_options() {
  if [[ ${2:-} == valued ]]; then
    sed -nE 's/^ +(-[a-zA-Z],)?(--[a-z0-9-]+) [A-Z].*/\2/p' <<<"$1"
  else
    sed -nE 's/^ +(-[a-zA-Z],)?(--[a-z0-9-]+).*/\2/p' <<<"$1"
  fi
}

_zelvan_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_zelvan_complete() {
  local program=$1 cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  local help subcommand= word i
  help=$(_zelvan_help "$program")
  local -a subcommands
  mapfile -t subcommands < <(_zelvan_subcommands "$help")
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ " ${subcommands[*]} " == *" $word "* ]]; then
      subcommand=$word
      help=$(_zelvan_help "$program" "$subcommand")
      break
    fi
  done

  local valued
  valued=" $(_zelvan_options "$help" valued | tr '\n' ' ') "
  if [[ $valued == *" $prev "* ]]; then
    case $prev in
      --config | --*file*) _zelvan_files "$cur" ;;
      --release) mapfile -t COMPREPLY < <(compgen -W "$(seq -f '4.%02g' 0 45)" -- "$cur") ;;
      --protocol) mapfile -t COMPREPLY < <(compgen -W "tcpip local" -- "$cur") ;;
    esac
    return
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_zelvan_options "$help")" -- "$cur")
    return
  fi
  if ((${#subcommands[@]} > 0)) && [[ -z $subcommand ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${subcommands[*]}" -- "$cur")
    return
  fi

  # The first argument after the subcommand is the database file.
  local arguments=0 start=1
  [[ -n $subcommand ]] && start=$((i + 1))
  for ((i = start; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $valued == *" $word "* ]]; then
      ((i++))
    elif [[ $word != -* ]]; then
      ((arguments++))
    fi
  done
  if [[ -n $subcommand ]] && ((arguments == 0)); then
    _zelvan_files "$cur"
  fi
}

complete -F _zelvan_complete zelvan-updater zelvan-server zelvan-db zelvan-fleet
