// The three standard streams at start-up. A descriptor that the caller
// closed would be handed out again by the next open, and then the questions
// or the messages would be written into "stats.csv" or read from it.
#pragma once

// Puts /dev/null on a closed standard input or error. Returns false, with
// one line on standard error, when standard output is closed: the questions
// could not be shown.
bool standardStreamsUsable();
