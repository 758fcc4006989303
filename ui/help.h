// The main dialog's help.
#pragma once

// Help: string 38 with the package's base name.
void HelpCommand();
