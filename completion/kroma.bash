# Bash completion for kroma: the options, file names for IN and OUT, S and STRIP as the third
# word, and colour names and numbers where a colour word stands (word 4 and every third word from
# 7 on; with --auto, word 4 on). Installed as bash-completion/completions/kroma, which
# bash-completion loads the first time kroma is completed; `source` it to try it by hand.

_kroma() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local options='--lf -q --quiet --auto --all -h --help -V --version --'
  local colours='black blue green cyan red magenta brown white light-blue light-green
    light-cyan light-red light-magenta yellow bright-white reset black-background
    0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17'
  local in_options=1 auto=0 words=0 third= i
  local -a parts
  # Options end at the first argument that does not start with -, or is - alone; -- ends them
  # and is dropped. An argument after them may hold several words, split at blanks.
  for ((i = 1; i < COMP_CWORD; i++)); do
    local argument=${COMP_WORDS[i]}
    if ((in_options)); then
      if [[ $argument == -- ]]; then
        in_options=0
        continue
      fi
      if [[ $argument == -?* ]]; then
        [[ $argument == --auto ]] && auto=1
        continue
      fi
      in_options=0
    fi
    read -ra parts <<<"$argument"
    local part
    for part in "${parts[@]}"; do
      ((++words == 3)) && third=${part^^}
    done
  done

  COMPREPLY=()
  if ((in_options)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return 0
  fi
  local n=$((words + 1))
  if ((n <= 2)); then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return 0
  fi
  [[ $third == S || $third == STRIP ]] && return 0
  if ((n == 3 && !auto)); then
    mapfile -t COMPREPLY < <(compgen -W 'S STRIP' -- "${cur^^}")
    return 0
  fi
  local colour_word=0
  if ((auto)); then
    ((n >= 4 && n <= 12)) && colour_word=1
  else
    ((n == 4 || (n >= 7 && n <= 28 && (n - 7) % 3 == 0))) && colour_word=1
  fi
  if ((colour_word)); then
    mapfile -t COMPREPLY < <(compgen -W "$colours" -- "${cur,,}")
  fi
  return 0
}

complete -F _kroma kroma
