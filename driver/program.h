#pragma once

// The DOS program: what runs when it is started from the prompt.
void program_entry();
