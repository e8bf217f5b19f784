#pragma once

#include "comments/comment_showing.h"

/// The display command's pager on a screen it fits its pages to (a real
/// terminal): reads one comment extension through and shows it a page at a
/// time, each page from the top of a cleared screen with as many rows of
/// text as the screen has above the prompt row (the second-to-last), long
/// lines counted by the rows they wrap onto, so that no row of the text is
/// ever covered or scrolled away. The prompts are those of the other pager,
/// cut to the screen's width. At a prompt `q` (or `Q`) ends the display of
/// every file and `n` (or `N`) the comments of this file, as in more and
/// less (showing.stop tells the display command); any other key, Esc
/// included, shows the next page. After a stop (Ctrl-Z) and
/// fg, the page and its prompt are drawn again.
void page_comment_on_screen(const CommentShowing& showing);
