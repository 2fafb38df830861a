# fish completion for dornvex-cli: commands, options, the resolutions `set` and `launch` take
# (asked of the program itself, so they are the window's own list), folders after -C and the
# game's command after `launch`.
function __dornvex_cli_resolutions
    set -l cli (commandline -opc)[1]
    command $cli list 2>/dev/null
    echo native
end
function __dornvex_cli_set_needs_size
    set -l words (commandline -opc)
    set -l seen 0
    for word in $words[2..-1]
        if test $seen -eq 1; and not string match -q -- '-*' $word
            return 1
        end
        contains -- "$word" set launch; and set seen 1
    end
    test $seen -eq 1
end
# After launch and a word of its own: the game's command and its arguments, as files.
function __dornvex_cli_launch_command
    set -l words (commandline -opc)
    set -l after 0
    for word in $words[2..-1]
        if test $after -eq 1
            return 0
        end
        test "$word" = launch; and set after 1
    end
    return 1
end
set -l commands list set status restore find launch help
complete -c dornvex-cli -f
complete -c dornvex-cli -s C -l directory -x -a '(__fish_complete_directories (commandline -ct))' -d 'Work in this folder'
complete -c dornvex-cli -s h -l help -d 'Show the help'
complete -c dornvex-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'
complete -c dornvex-cli -n "not __fish_seen_subcommand_from $commands" -a list -d "Print the window's 13 resolutions"
complete -c dornvex-cli -n "not __fish_seen_subcommand_from $commands" -a set -d 'Write a resolution into kvz.exe'
complete -c dornvex-cli -n "not __fish_seen_subcommand_from $commands" -a status -d 'Show what kvz.exe and kvz.bak hold'
complete -c dornvex-cli -n "not __fish_seen_subcommand_from $commands" -a restore -d 'Put kvz.bak back as kvz.exe'
complete -c dornvex-cli -n "not __fish_seen_subcommand_from $commands" -a find -d 'List the game folders found'
complete -c dornvex-cli -n "not __fish_seen_subcommand_from $commands" -a launch -d "Set the resolution, then start the game's command"
complete -c dornvex-cli -n "not __fish_seen_subcommand_from $commands" -a help -d 'Show the help of a command'
complete -c dornvex-cli -n __dornvex_cli_set_needs_size -a '(__dornvex_cli_resolutions)' -d Resolution
complete -c dornvex-cli -n __dornvex_cli_launch_command -F
complete -c dornvex-cli -n "__fish_seen_subcommand_from status find" -l json -d 'One line of JSON'
complete -c dornvex-cli -n "__fish_seen_subcommand_from find" -l libraries -d 'The Steam libraries searched'
complete -c dornvex-cli -n "__fish_seen_subcommand_from restore" -l force -d 'Even if kvz.bak is not a backup of kvz.exe'
complete -c dornvex-cli -n "__fish_seen_subcommand_from help" -a "$commands"
