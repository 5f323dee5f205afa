# Bash completion for waterlevel-calc: its options, each offered until it is given
# (the program refuses an option given twice), and for --plot the pictures it can write,
# files ending in .svg or .png, and folders. Nothing is offered for the separators and
# the four values, nor anything after "--".
_waterlevel_calc() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --plot)
            _filedir 'svg|png'
            return
            ;;
        --decimal-separator | --thousand-separator | --jobs)
            return
            ;;
    esac
    $split && return

    local word i
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && return
    done
    [[ $cur == -* ]] || return

    local options=() option
    for option in --decimal-separator --thousand-separator --trace --plot --batch --jobs --help --version; do
        for word in "${words[@]:1:cword-1}"; do
            [[ $word == "$option" || $word == "$option"=* ]] && continue 2
        done
        options+=("$option")
    done
    COMPREPLY=($(compgen -W '"${options[@]}"' -- "$cur"))
} &&
    complete -F _waterlevel_calc waterlevel-calc
