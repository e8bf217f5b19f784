# bash completion for picnote                              -*- shell-script -*-
#
# Switches (/c /e /d /f /i /h and their dash forms), long options, and names:
# GIF files (any case of .gif) and directories where a source goes, any file
# for the destination and the text file, nothing for a search string or a
# comment's text or the count of -j.

_picnote_switches='/c /e /d /f /i /h -c -e -d -f -i -h -r -L -q -0 -p -j -n'
_picnote_long_options='--help --version --overwrite --in-place --append
  --dry-run --xmp --comment --json --recursive --follow --quiet --print0
  --files-from --set-from --null --preserve --sync --progress --charset
  --search-in --strip --strip=all --jobs --'

# Fills COMPREPLY with the GIF files and directories whose names begin with
# the word being completed.
_picnote_gif_names() {
  local name
  local -a names
  mapfile -t names < <(compgen -f -- "$1")
  for name in "${names[@]}"; do
    if [[ -d $name || ${name,,} == *.gif ]]; then
      COMPREPLY+=("$name")
    fi
  done
}

_picnote() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The value of an option that takes one, as the next word or after "=".
  local option=$prev
  if [[ $prev == = && COMP_CWORD -gt 1 ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == = ]]; then
    option=$prev
    cur=
  fi
  case $option in
  --files-from | --set-from | --xmp)
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
    ;;
  --comment | --jobs | -j)
    return
    ;;
  --charset)
    mapfile -t COMPREPLY < <(compgen -W 'auto utf-8 cp437 latin1' -- "$cur")
    return
    ;;
  --search-in)
    mapfile -t COMPREPLY < <(compgen -W 'comments xmp plain_text all' -- "$cur")
    return
    ;;
  esac

  # The command (the last switch counts; /c when none), and the names
  # before the word being completed.
  local command=c names=0 ended=0 word i lower
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    lower=${word,,}
    if ((ended)); then
      ((names++))
      continue
    fi
    case $lower in
    --) ended=1 ;;
    /[cedfih] | -[cedfih] | /\? | -\?) command=${lower:1:1} ;;
    --comment | --files-from | --set-from | --xmp | --charset | --search-in | --jobs | -j)
      # Its value is the next word, unless it came after "=".
      [[ ${COMP_WORDS[i + 1]} != = ]] && ((i++))
      ;;
    --*=* | --*) ;;
    =) ((i++)) ;;
    -r | -L | -q | -0 | -p | -n | -j?*) ;;
    *) ((names++)) ;;
    esac
  done

  if ((!ended)) && [[ $cur == [-/]* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$_picnote_switches $_picnote_long_options" -- "$cur")
    # A name that begins with "/" is a path too.
    [[ $cur == -* ]] && return
  fi

  compopt -o filenames 2>/dev/null
  if ((names == 0)); then
    _picnote_gif_names "$cur"
  elif [[ $command == c && names -le 2 ]] || [[ $command == e && names -eq 1 ]]; then
    local -a files
    mapfile -t files < <(compgen -f -- "$cur")
    COMPREPLY+=("${files[@]}")
  fi
}

complete -F _picnote picnote
