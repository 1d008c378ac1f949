// What the program creates on disk for passing work and deletes again: the
// folders MkDir makes, and the files a picture save writes with the save's
// temporary files. Each is noted when it is created and forgotten when the
// program deletes it, so that an end that cannot run the deletions (the
// display lost in the middle of the work) can still remove what is noted.
#pragma once

namespace velmarin::platform {

// Notes the entry `name` of the open folder as created by the program. The
// record holds its own descriptors of the folder and of the entry, so that
// only that very file or folder is ever removed (a file deleted behind the
// program's back keeps its space until the next note lets it go). The record
// holds a few entries: those deleted behind the program's back make room
// first, and an entry that finds no room is not noted.
void note_created(int folder, const char* name) noexcept;

// Forgets the entry: the program has deleted it, or given it up.
void note_deleted(int folder, const char* name) noexcept;

// Removes what is noted, newest first; a folder only when it is empty, so
// what others put there stays. Then the record is empty. Safe where little
// else is: it allocates nothing and makes only the system calls fstatat,
// unlinkat and close, so a handler that must end the program at once may call
// it.
void remove_leftovers() noexcept;

}  // namespace velmarin::platform
