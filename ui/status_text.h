// The entry being unzipped, named in the status line or on the meter.
#pragma once

// "Unzipping " and the base name of the entry in progress, cut to `size`.
void StatusText(char* buffer, int size);

// Names the entry being unzipped in the status line (unless the meter shows).
void ShowStatusText();
