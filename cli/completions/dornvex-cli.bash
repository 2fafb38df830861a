# bash completion for dornvex-cli: commands, options, the resolutions `set` and `launch` take
# (asked of the program itself, so they are the window's own list), folders after -C and the
# game's command after `launch`.
_dornvex_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local command="" arguments=0 i
  # bash splits --directory=DIR at the '=' (COMP_WORDBREAKS): the folder then follows '='.
  if [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --directory ]] ||
     [[ $cur == = && $prev == --directory ]]; then
    prev=-C
    [[ $cur == = ]] && cur=
  fi
  if [[ $prev == -C || $prev == --directory ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    return
  fi
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -C | --directory) ((i++)) ;;
      -* | =) ;;
      *) if [[ -z $command ]]; then command=${COMP_WORDS[i]}; else ((arguments++)); fi ;;
    esac
  done
  local words
  case $command in
    "") words="list set status restore find launch help -C --directory --help --version" ;;
    set | launch)
      if ((arguments == 0)) && [[ $cur != -* ]]; then
        local cli=${COMP_WORDS[0]/#\~/$HOME}
        words="$("$cli" list 2>/dev/null) native"
      elif [[ $command == launch ]] && ((arguments == 0)); then
        words="-- --help"
      elif [[ $command == launch ]]; then
        # The game's command and its arguments: files, as the launchers' own lines name them.
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
      else
        words="--help"
      fi
      ;;
    status) words="--json --help" ;;
    restore) words="--force --help" ;;
    find) words="--json --libraries --help" ;;
    help) ((arguments == 0)) && words="list set status restore find launch help" ;;
    *) words="--help" ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}
complete -F _dornvex_cli dornvex-cli
