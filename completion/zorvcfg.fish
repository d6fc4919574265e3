# fish completion for zorvcfg: the options, each with what it does, a drive letter and a
# directory after --drive (--drive C=DIR), the names of the settings after --get, --set and
# --unset (from zorvcfg --names, in the DIR of the line where one is given), then a directory
# (or the ZORV.CFG / ZORV.FMT inside one, which names its directory).

# True until "--" ends the options.
function __zorvcfg_options_go_on
    not contains -- -- (commandline -opc)
end

# --drive's argument: a letter with "=", then a directory.
function __zorvcfg_drive
    set -l word (commandline -ct)
    if string match -qr '^[A-Za-z]=' -- $word
        set -l letter (string sub -l 2 -- $word)
        for dir in (__fish_complete_directories (string sub -s 3 -- $word) 'directory')
            echo $letter$dir
        end
    else
        printf '%s=\tDOS drive\n' A B C D E F G H I J K L M N O P Q R S T U V W X Y Z
    end
end

# The names of --get, --set (NAME=) or --unset (the player entries): $argv[1].
function __zorvcfg_names
    set -l tokens (commandline -opc)
    set -l dir
    set -l skip 0
    set -l ended 0
    for token in $tokens[2..-1]
        if test $skip = 1
            set skip 0
        else if test $ended = 1
            set dir $token
        else
            switch $token
                case --
                    set ended 1
                case --get --set --unset --drive
                    set skip 1
                case '-*'
                case '*'
                    set dir $token
            end
        end
    end
    set -l names
    if test -n "$dir"
        set names ($tokens[1] --names -- $dir 2>/dev/null)
    else
        set names ($tokens[1] --names 2>/dev/null)
    end
    for name in $names
        set -l entry (string match -q -- '*]' $name; and echo 1; or echo 0)
        switch $argv[1]
            case unset
                test $entry = 1; and printf '%s\tplayer entry\n' $name
            case get
                test $entry = 0; and printf '%s\tsetting\n' $name
            case set
                test $entry = 0; and printf '%s=\tsetting\n' $name
        end
    end
end

# The directory argument: directories, and ZORV.CFG or ZORV.FMT in any letter case.
function __zorvcfg_target
    set -l word (commandline -ct)
    __fish_complete_directories $word 'directory'
    for file in $word*
        if test -f $file; and string match -qi -r '(^|/)zorv\.(cfg|fmt)$' -- $file
            printf '%s\tnames its directory\n' $file
        end
    end
end

complete -c zorvcfg -f
complete -c zorvcfg -n __zorvcfg_options_go_on -l check -d 'Print every line the editor drops, cuts or reads otherwise'
complete -c zorvcfg -n __zorvcfg_options_go_on -l diff -d 'Show what a save would write, as a diff, writing nothing'
complete -c zorvcfg -n __zorvcfg_options_go_on -l drive -x -a '(__zorvcfg_drive)' -d 'Map a DOS drive to a directory (C=DIR)'
complete -c zorvcfg -n __zorvcfg_options_go_on -l drives -d 'Print the DOS drives and the directories they map to'
complete -c zorvcfg -n __zorvcfg_options_go_on -l list -d 'Print every setting as NAME=VALUE'
complete -c zorvcfg -n __zorvcfg_options_go_on -l get -x -a '(__zorvcfg_names get)' -d 'Print the value of one setting'
complete -c zorvcfg -n __zorvcfg_options_go_on -l set -x -a '(__zorvcfg_names set)' -d 'Set a value and save as 5. Exit & Save does'
complete -c zorvcfg -n __zorvcfg_options_go_on -l unset -x -a '(__zorvcfg_names unset)' -d 'Remove a player entry and save'
complete -c zorvcfg -n __zorvcfg_options_go_on -l dry-run -d 'With --set and --unset: show the diff, write nothing'
complete -c zorvcfg -n __zorvcfg_options_go_on -l names -d 'Print the names that --get, --set and --unset take'
complete -c zorvcfg -n __zorvcfg_options_go_on -l keytest -d 'Show the bytes each key sends and the key they become'
complete -c zorvcfg -n __zorvcfg_options_go_on -l help -d 'Show the usage'
complete -c zorvcfg -n __zorvcfg_options_go_on -l version -d 'Show the version and the licence'
complete -c zorvcfg -n __zorvcfg_options_go_on -a -- -d 'End of the options: what follows is DIR'
complete -c zorvcfg -a '(__zorvcfg_target)'
