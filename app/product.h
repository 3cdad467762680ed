// Product settings that are built into the program rather than stored: the
// home page, the notice of the About box and the captions that the show
// stamps into its transitions. Every text that names the product's web
// presence lives here, so that a rebranded build changes this file only.
#pragma once

namespace lumivale {

// The product's name: the window caption, the application title and the
// end of the invalid-folder message.
inline constexpr const char* ProductName = "Lumivale";

// The version the build gives (the project's version).
inline constexpr const char* ProductVersion = LUMIVALE_VERSION;

// Opened by the V key, by the About box's links.
inline constexpr const char* HomePageURL = "https://lumivale.org/";

// The one-line notice of the About box (labCopr).
inline constexpr const char* ProductNotice = "Lumivale photo screen saver, free to use and share";

// The link caption of the About box (labURL).
inline constexpr const char* HomePageLinkCaption = "Click here to visit Lumivale home page";

// The captions of the show's transitions, in this order: the hint for the V
// key first, then the two that show the product's web address.
inline constexpr const char* VisitCaption = "Press \"V\" to visit home page";
inline constexpr const char* WebAddressCaptions[2] = {"lumivale.org", "https://lumivale.org/"};

} // namespace lumivale
