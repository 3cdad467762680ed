// What the program says about itself on the command line: --help and
// --version, answered before anything else runs. Every other argument
// follows the screen-saver switch rules.
#pragma once

#include <string>
#include <vector>

namespace lumivale {

enum TProgramInfo { piNone, piHelp, piVersion };

// piHelp when the first argument of CommandLine is exactly "--help",
// piVersion for "--version", else piNone.
TProgramInfo ProgramInfoRequest(const std::string& commandLine);

// The text of --help: the switches, the data folder and config.ini, and
// Sources, the places where the data-folder setting is looked up, in order.
std::string HelpText(const std::vector<std::string>& sources);

// The text of --version: the product's name and version.
std::string VersionText();

// When the command line asks for --help or --version, writes the text to
// standard output and returns true: the program then ends with exit code 0,
// before it reaches the desktop or makes any window. False otherwise.
bool PrintProgramInfo();

} // namespace lumivale
