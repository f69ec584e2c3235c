#pragma once

namespace halden {

// How the program names itself inside the files it writes and in their messages.
inline constexpr char kProductName[] = "Korvo";
inline constexpr char kProgramVersion[] = JucePlugin_VersionString; // the project version

} // namespace halden
