// The resource number of the program's icon (icon.rc.in): the lowest, so
// Explorer shows it for idwatch.exe; the window class loads it by number.
#pragma once

#define IDWATCH_PROGRAM_ICON 1
