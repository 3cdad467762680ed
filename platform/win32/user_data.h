// A Windows user's own places: the shell's known folders, the starter set
// installed with the program, and the per-user data folder that is made on
// first use from that starter set.
#pragma once

#include <string>

namespace lumivale {

// The key of the program's entry among the installed programs, under
// HKEY_CURRENT_USER for an installation of one user's own, under
// HKEY_LOCAL_MACHINE for one of all users.
extern const char* const UninstallKey; // "Software\Microsoft\...\Uninstall\Lumivale"

// The user's local application data folder and pictures folder as the
// shell knows them (a folder the user moved, to another drive or into a
// cloud folder, is found where it is now); empty when the shell names none.
std::string UserLocalAppDataFolder();
std::string UserPicturesFolder();

// The starter set installed with the program (photos\ and transitions\):
// the program's own folder when it holds either, else the folder the
// installation recorded for the program's entry (its InstallLocation, the
// user's own entry first); empty when there is none.
std::string InstalledStarterFolder();

// Makes the data folder Base when it does not exist yet: transitions\ holds
// copies of Starter's transitions (the user may add or remove some). It is
// built under a temporary name beside Base and renamed into place, so a
// half-made folder is never seen and two programs starting at once make it
// once. True when Base exists afterwards; false, with nothing left behind,
// when it cannot be made. An existing Base is left as it is.
bool MakeUserDataFolder(const std::string& base, const std::string& starter);

// The photos the show reads for the data folder Base: its own photos\ when
// it has one, else Pictures while that holds pictures, else Starter's
// photos\ when there is one, else Pictures all the same. Nothing is written
// into any of them.
std::string UserPhotoFolder(const std::string& base, const std::string& pictures,
                            const std::string& starter);

} // namespace lumivale
