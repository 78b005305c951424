// Finding runtime libraries and loaders.
//
// Runtime libraries are files "mrv-<target>-<anything>.so", each with a
// companion "<library>.md5" of exactly 16 bytes, the MD5 digest of the whole
// library. They are looked for in the current folder, then in the runtime
// cache folder, then in the install folder's bin folder; a library whose companion is missing, shorter, longer or
// does not match its content is never chosen. Loaders are files
// "ldr-<target>[_CONSOLE]-<a>_<b>_<c>_<d>" in the install folder's bin
// folder. Versions come from the files' version notes (Version.h).
//
// The product key (HKEY_LOCAL_MACHINE\Software\Kelvarn Software\Morvane) is
// only read: its default value names the install folder, its "RuntimeCache"
// value the cache folder. A folder that users other than this one (and the
// superuser) may write is never searched: anyone could plant a library there.
#pragma once

#include <cstdint>
#include <string>

#include "platform/deploy/Version.h"

namespace plat::deploy {

extern const char16_t kProductKey[];

// Whether a file can be made in the folder (isFile clear: the probe is the
// folder's "__mvxtest"; set: the path itself). The probe is created,
// replacing one that exists, closed and removed. A folder without any write
// bit counts as not writable, also for the superuser.
bool IsWritableFolder(const std::string& path, bool isFile);
// The folder of the running program, without a final "/".
std::string GetExecutableFolder();
// The runtime cache folder: the product key's "RuntimeCache", else
// $XDG_CACHE_HOME/morvane/runtime (~/.cache/morvane/runtime); created 0700
// level by level; the executable's folder when it cannot be written.
std::string GetRuntimeCacheFolder();
// Whether no other user may write the folder (and its owner is this user or
// the superuser): the rule for folders searched for code.
bool IsPrivateFolder(const std::string& path);

// The 16 bytes of path + ".md5"; false unless it holds exactly 16 bytes.
bool ReadCompanionDigest(const std::string& path, uint8_t digest[16]);
// Writes path + ".md5" (mode 0644 unless given) through a replacement.
int WriteCompanionDigest(const std::string& path, const uint8_t digest[16], unsigned mode = 0644);

// Chooses a runtime library for the target ("WIN32" when null or empty), the
// version text (null: none), the policy ("latest", "required" or another
// text, compared without case) and an expected digest (null: none). True
// with the library's path in out.
bool FindRuntimeLibrary(const char* target, const char* version, const char* policy,
                        const uint8_t* expectedDigest, std::string* out);

// The install folder: the product key's default value, else $MORVANE_HOME or
// the installed prefix's lib/morvane.
std::string GetInstallFolder();
std::string GetInstallBinFolder();
// <build>/home for a program run from its build tree (<build>/<folder>/
// program); empty when there is none.
std::string BuildTreeHome();
// The studio's own lookup, made once at its start before any thread runs:
// where no MORVANE_HOME is set and no install folder exists, a studio run
// from its build tree takes the build's home as MORVANE_HOME, so that its
// builds, and the programs they make when it starts them, find the build's
// runtime libraries and loaders as an installed studio finds its own. True
// when it did. Other programs keep the plain lookup above.
bool UseBuildTreeHome();
// The sample applications: the install folder's Samples, or, for a program
// run from its build tree (<build>/<folder>/program) where nothing is
// installed, the build's own home/Samples; the install folder's path when
// neither exists.
std::string GetSamplesFolder();
// The loader for the target (console: "_CONSOLE" variant) and version text:
// with an empty text the newest loader of the bin folder, otherwise exactly
// "ldr-<name>-<a>_<b>_<c>_<d>". Empty when there is none.
std::string GetLoaderPath(const std::string& target, const std::string& version, bool console);
// The file of the folder named prefix + anything with the highest version
// note (a file without a note is never taken; the first of equals stays).
std::string FindNewestLoader(const std::string& folder, const std::string& prefix);

}  // namespace plat::deploy
