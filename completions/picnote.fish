# fish completion for picnote: switches (/c /e /d /f /i /h and their dash
# forms), long options, and names: GIF files (any case of .gif) where a
# source goes, any file for the destination and the text file, nothing for a
# search string, a comment's text or the count of -j.

# The command (the last switch counts; c when none), how many names come
# before the word being completed (-1 when it is an option's value), and
# whether "--" ended the options, as "c 1 0".
function __picnote_state
    set -l command c
    set -l names 0
    set -l ended 0
    set -l skip 0
    for word in (commandline -opc)[2..-1]
        if test $skip -eq 1
            set skip 0
            continue
        end
        if test $ended -eq 1
            set names (math $names + 1)
            continue
        end
        set -l lower (string lower -- $word)
        # A case takes "?" as a wildcard however it is quoted: the help
        # switches are matched here, so that "-q" or "-j" is no command.
        if contains -- $lower '/?' '-?'
            set command h
            continue
        end
        switch $lower
            case --
                set ended 1
            case /c /e /d /f /i /h -c -e -d -f -i -h
                set command (string sub -s 2 -l 1 -- $lower)
            case --comment --files-from --set-from --xmp --charset --search-in --jobs -j
                set skip 1
            case '--*' -r -L -q -0 -p -n '-j*'
            case '*'
                set names (math $names + 1)
        end
    end
    # The word being completed is the value of --comment, --files-from,
    # --xmp, --charset, --search-in or --jobs.
    if test $skip -eq 1
        set names -1
    end
    echo $command $names $ended
end

function __picnote_wants_source
    set -l state (string split ' ' -- (__picnote_state))
    test $state[2] -eq 0
end

function __picnote_wants_any_file
    set -l state (string split ' ' -- (__picnote_state))
    test $state[1] = c -a $state[2] -ge 1 -a $state[2] -le 2
    or test $state[1] = e -a $state[2] -eq 1
end

function __picnote_wants_switch
    set -l state (string split ' ' -- (__picnote_state))
    test $state[3] -eq 0
    and string match -qr -- '^[-/]' (commandline -ct)
end

function __picnote_after_files_from
    set -l words (commandline -opc)
    contains -- "$words[-1]" --files-from --set-from --xmp
end

function __picnote_after_charset
    set -l words (commandline -opc)
    test "$words[-1]" = --charset
end

function __picnote_after_search_in
    set -l words (commandline -opc)
    test "$words[-1]" = --search-in
end

# GIF files (any case) and directories that begin with the word.
function __picnote_gif_names
    set -l token (commandline -ct)
    for name in $token*
        if test -d $name
            printf '%s/\n' $name
        else if string match -qi -- '*.gif' $name
            printf '%s\n' $name
        end
    end
end

complete -c picnote -f
complete -c picnote -n __picnote_wants_source -a '(__picnote_gif_names)'
complete -c picnote -n __picnote_wants_any_file -F
complete -c picnote -n __picnote_after_files_from -F
complete -c picnote -n __picnote_after_charset -x -a 'auto utf-8 cp437 latin1'
complete -c picnote -n __picnote_after_search_in -x -a 'comments xmp plain_text all'
for switch in c e d f i h
    complete -c picnote -n __picnote_wants_switch -a /$switch -d 'switch'
end
complete -c picnote -n __picnote_wants_switch -a '-c' -d 'write GIF89a copies with the comments of a text file'
complete -c picnote -n __picnote_wants_switch -a '-e' -d 'extract each comment into a text file'
complete -c picnote -n __picnote_wants_switch -a '-d' -d 'show each comment a page at a time'
complete -c picnote -n __picnote_wants_switch -a '-f' -d 'list the files whose comment holds a string'
complete -c picnote -n __picnote_wants_switch -a '-i' -d 'list version, size, colours and comment state'
complete -c picnote -n __picnote_wants_switch -a '-h' -d 'the help text'
complete -c picnote -n __picnote_wants_switch -a '-r' -d 'match the source pattern in every directory below'
complete -c picnote -n __picnote_wants_switch -a '-L' -d 'follow symbolic links in patterns and walks'
complete -c picnote -n __picnote_wants_switch -a '-q' -d 'fewer messages'
complete -c picnote -n __picnote_wants_switch -a '-0' -d 'names in the list end in a zero byte'
complete -c picnote -n __picnote_wants_switch -a '-p' -d 'keep the file attributes of each source'
complete -c picnote -n __picnote_wants_switch -a '-j' -d 'the number of files worked on at once'
complete -c picnote -n __picnote_wants_switch -a '-n' -d 'write nothing; say what each file would become'
complete -c picnote -n __picnote_wants_switch -a '--' -d 'the end of the options'
complete -c picnote -n __picnote_wants_switch -l help -d 'the help text with notes on names and options'
complete -c picnote -n __picnote_wants_switch -l version -d 'the version'
complete -c picnote -n __picnote_wants_switch -l overwrite -d 'write over an existing GIF named as destination'
complete -c picnote -n __picnote_wants_switch -l in-place -d 'replace each source by its copy'
complete -c picnote -n __picnote_wants_switch -l append -d 'add the comment after the last one, keeping them'
complete -c picnote -n __picnote_wants_switch -l dry-run -d 'write nothing; say what each file would become'
complete -c picnote -n __picnote_wants_switch -l xmp -r -d 'the XMP document that becomes the one XMP packet'
complete -c picnote -n __picnote_wants_switch -l comment -x -d 'the comment text itself, in place of a text file'
complete -c picnote -n __picnote_wants_switch -l json -d 'one JSON record per file'
complete -c picnote -n __picnote_wants_switch -l recursive -d 'match the source pattern in every directory below'
complete -c picnote -n __picnote_wants_switch -l follow -d 'follow symbolic links in patterns and walks'
complete -c picnote -n __picnote_wants_switch -l quiet -d 'fewer messages'
complete -c picnote -n __picnote_wants_switch -l print0 -d 'end each name a quiet find or info prints with a zero byte'
complete -c picnote -n __picnote_wants_switch -l files-from -r -d 'read the source names from a file'
complete -c picnote -n __picnote_wants_switch -l set-from -r -d 'set each file\'s comments from JSON Lines records'
complete -c picnote -n __picnote_wants_switch -l null -d 'names in the list end in a zero byte'
complete -c picnote -n __picnote_wants_switch -l preserve -d 'keep the file attributes of each source'
complete -c picnote -n __picnote_wants_switch -l sync -d 'write each file through to the disk'
complete -c picnote -n __picnote_wants_switch -l progress -d 'show the progress'
complete -c picnote -n __picnote_wants_switch -l jobs -x -d 'the number of files worked on at once'
complete -c picnote -n __picnote_wants_switch -l strip -d 'copy without comments, XMP and foreign application extensions'
complete -c picnote -n __picnote_wants_switch -l charset -x -a 'auto utf-8 cp437 latin1' -d 'the character set comments are shown and searched in'
complete -c picnote -n __picnote_wants_switch -l search-in -x -a 'comments xmp plain_text all' -d 'where /f looks: comments, xmp, plain_text or all'
