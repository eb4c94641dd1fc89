# bash completion for touchmutectl
_touchmutectl() {
    local cur prev words cword
    _init_completion || return
    local commands="status on off enabled toggle window freeze block-scroll test monitor reload devices touchpad leave-out doctor hold help"
    local i verb=""
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
            --socket) ((i++)) ;;
            --) break ;;
            -*) ;;
            *) verb="${words[i]}"; break ;;
        esac
    done
    if [[ $prev == --socket ]]; then
        _filedir
        return
    fi
    case "$verb" in
        "") COMPREPLY=($(compgen -W "$commands --socket --help --version" -- "$cur")) ;;
        status) COMPREPLY=($(compgen -W "--json" -- "$cur")) ;;
        enabled|freeze|block-scroll|blockCursor|blockScroll) COMPREPLY=($(compgen -W "on off" -- "$cur")) ;;
        window|windowMs|test) COMPREPLY=($(compgen -W "250ms 400ms 500ms 750ms 1s 1.5s 2s 3s 5s 7.5s 10s" -- "$cur")) ;;
        monitor) COMPREPLY=($(compgen -W "--json --follow" -- "$cur")) ;;
        touchpad) COMPREPLY=($(compgen -W "--built-in" -- "$cur")) ;;
        leave-out) COMPREPLY=($(compgen -W "--none" -- "$cur")) ;;
        help) COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
        hold) COMPREPLY=($(compgen -c -- "$cur")) ;;
    esac
}
complete -F _touchmutectl touchmutectl
