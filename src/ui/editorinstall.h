#pragma once
// Installs the editor dialogs for the lifetime of this object: each dialog edits the objects of
// the given system and reception, and opens over the active window.

namespace tarvex {

class TVelSystem;
class TVelReception;

class TEditorInstall {
public:
    TEditorInstall(TVelSystem& system, TVelReception& reception);
    ~TEditorInstall();

    TEditorInstall(const TEditorInstall&) = delete;
    TEditorInstall& operator=(const TEditorInstall&) = delete;
};

} // namespace tarvex
