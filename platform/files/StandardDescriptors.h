#pragma once
// The standard descriptors of a program that was started with some of them closed (`<&-`, `>&-`).
// Left closed, the first file or socket the program opens takes the lowest free number: console
// input is then read from that file or socket, and console output written into it.

namespace qzplatform {

// Opens each of the descriptors 0 to 2 that is closed on /dev/null; the others stay as they are.
// Call first thing in main, before anything opens a file or socket. False when /dev/null could not
// be opened.
bool OpenClosedStandardDescriptors();

}  // namespace qzplatform
