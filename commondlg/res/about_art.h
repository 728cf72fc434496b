// The about box's drawn pictures, registered in QnCommonDlg's resource table.
#pragma once

#include "qnmfcgui.h"

// The colour the about box's mark picture leaves transparent (0x00RRGGBB,
// grey either way round).
constexpr DWORD kAboutMarkTransparent = 0x808080;

void DrawAboutVantor(DWORD* px, int w, int h);
void DrawAboutQuillonMt(DWORD* px, int w, int h);
void DrawAboutQuillonSt(DWORD* px, int w, int h);
void DrawAboutPipeline(DWORD* px, int w, int h);
void DrawAboutOriel(DWORD* px, int w, int h);
void DrawAboutKivora(DWORD* px, int w, int h);
void DrawAboutCad(DWORD* px, int w, int h);
void DrawAboutNoApp(DWORD* px, int w, int h);
void DrawAboutEmblem(DWORD* px, int w, int h);
void DrawAboutMark(DWORD* px, int w, int h);
