// Joining paths and exchanging their parts, on wide text. Every function writes into
// dst of dstChars characters, always terminated and cut to fit; '/' comes out as '\\'.
#pragma once

// folder, a '\\' when it lacks one, then name without a leading separator. dst may be
// folder or name.
void PathCombine (wchar_t dst[], const wchar_t folder[], const wchar_t name[], unsigned dstChars);
void PathGetDirectory (wchar_t dst[], const wchar_t src[], unsigned dstChars);   // drive and folder
void PathGetExeDir (wchar_t dst[], unsigned dstChars);
void PathCopyFileName (wchar_t dst[], const wchar_t src[], unsigned dstChars);   // name and extension
void PathRemoveExt (wchar_t dst[], const wchar_t src[], unsigned dstChars);
// A dot is added when ext lacks one. dst may be src, but not ext.
void PathReplaceExt (wchar_t dst[], const wchar_t src[], const wchar_t ext[], unsigned dstChars);
void PathAddDefaultExt (wchar_t dst[], const wchar_t src[], const wchar_t ext[], unsigned dstChars);
