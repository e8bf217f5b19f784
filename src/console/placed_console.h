#pragma once

#include <cstdint>

#include "console/console.h"

/// The remembered cursor of placed messages (console/console.h): where the
/// next progress or result line starts, (0, 0) until first stored; and the
/// progress spinner's next step there.
struct RememberedCursor {
  std::int16_t remembered_x = 0;
  std::int16_t remembered_y = 0;
  std::int16_t spinner_step = 0;
};

/// A console with the run's remembered cursor, for the parts that place
/// their messages.
struct PlacedConsole {
  Console& con;
  RememberedCursor& cursor;

  /// Stores the console cursor as the remembered cursor.
  void store_cursor() const {
    cursor.remembered_x = static_cast<std::int16_t>(con.cursor_column());
    cursor.remembered_y = static_cast<std::int16_t>(con.cursor_row());
  }
  /// Moves the console cursor to the remembered cursor.
  void goto_remembered() const {
    con.move_cursor(cursor.remembered_x, cursor.remembered_y);
  }
};
