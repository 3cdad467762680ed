/*
 * Answers the two information options before the main program starts. PrintProgramInfo takes the
 * command line, has ProgramInfoRequest classify it, builds the matching text and hands it to the
 * system service. Its result tells main whether to stop there or go on to open a desktop host.
 */
#include "app/usage.h"

#include "app/product.h"
#include "platform/clock.h"
#include "platform/system.h"

namespace lumivale {

TProgramInfo ProgramInfoRequest(const std::string& commandLine) {
  // Without a space, find gives npos and substr takes the whole line. "--version /s" gives
  // "--version", while "/s --version" gives "/s" and so piNone; a leading space gives an empty
  // word, also piNone.
  std::string first = commandLine.substr(0, commandLine.find(' '));
  if (first == "--help") return piHelp;
  if (first == "--version") return piVersion;
  return piNone;
}

std::string HelpText(const std::vector<std::string>& sources) {
  // The text stops without a full stop after the section name, because the ending depends on
  // whether there are sources to list.
  std::string text = std::string("Usage: lumivale [/s | /p <window> | /c | /d]\n"
                                 "       lumivale --help | --version\n"
                                 "\n") +
                     ProductName +
                     " shows the JPEG and PNG photos of one folder full screen, every photo\n"
                     "once in random order, one passing to the next through a mask dissolve.\n"
                     "\n"
                     "Switches (-s, -p, -c and -d serve as well when no / comes before them):\n"
                     "  /s             run the show until a key or a mouse movement\n"
                     "  /p <window>    draw the preview inside the window with that decimal id\n"
                     "  /c             the settings dialog (also without any switch)\n"
                     "  /d             make Lumivale the desktop's screen saver\n"
                     "  --help         print this text and exit\n"
                     "  --version      print the version and exit\n"
                     "\n"
                     "The data folder holds photos/, transitions/ and config.ini (the pause\n"
                     "between pictures and the show's options, among them ResumeRound=0,\n"
                     "which starts every show on a new round; Monitors=each, same or\n"
                     "primary: a photo of its own on every monitor, one photo on all, or the\n"
                     "primary alone; StepKeys=1: the arrows, Page Up and Down step through\n"
                     "the show and the space bar pauses it; BlackAfter=<minutes>: then a\n"
                     "black screen until the show ends; a photos folder chosen in the\n"
                     "settings dialog is kept among the user's own settings). It is named\n"
                     "by the BaseFolder key of the section [Software\\Lumivale]";
  if (sources.empty()) return text + ".\n\nHome page: " + HomePageURL + "\n";
  text += ", looked up in:\n";
  // Sources keep the caller's order, one indented line for each.
  for (const std::string& s : sources) text += "  " + s + "\n";
  return text + "\nHome page: " + HomePageURL + "\n";
}

std::string VersionText() {
  return std::string(ProductName) + " " + ProductVersion + "\n";
}

bool PrintProgramInfo() {
  TProgramInfo request = ProgramInfoRequest(ClockService().CommandLine());
  // An ordinary start leaves here before any text is built or shown.
  if (request == piNone) return false;
  // The setting sources are asked for only when help is wanted.
  std::string text =
      request == piHelp ? HelpText(SystemService().SystemSettingSources()) : VersionText();
  SystemService().ShowProgramText(ProductName, text);
  return true;
}

} // namespace lumivale
