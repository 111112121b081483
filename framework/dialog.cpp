// Modeless dialogs from templates, their controls, and the common file dialogs.
#include <cstring>

#include "framework.h"

// ---------------------------------------------------------------- TDialog

TDialog::TDialog(TWindow* parent, int resourceId, TModule* module)
    : TWindow(parent, nullptr, module), ResourceId(resourceId) {}

// Finds and locks the dialog template in the module's resources (or the executable's when the
// dialog has no module) and creates the dialog modelessly; a top-level dialog uses the resource as
// it stands, a child dialog a patched copy.
bool TDialog::Create() {
    if (Handle) return true;
    HINSTANCE instance = GetModule() ? GetModule()->GetHandle() : GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(ResourceId), MAKEINTRESOURCEA(5));  // RT_DIALOG
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const BYTE* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    DWORD size = found ? SizeofResource(instance, found) : 0;
    // Eighteen bytes is the fixed DLGTEMPLATE header, so both style words read below, which end at
    // byte 16 in either layout, lie inside the resource.
    if (!bytes || size < 18) return false;
    HWND parent = Parent ? Parent->GetHandle() : nullptr;
    LPARAM self = reinterpret_cast<LPARAM>(this);
    if (!(Attr.Style & WS_CHILD)) {
        CreateDialogIndirectParamA(instance, reinterpret_cast<const DLGTEMPLATE*>(bytes), parent, StdDlgProc, self);
        // Handle is set by Bind while CreateDialogIndirectParamA sends WM_INITDIALOG, so it is
        // non-null only when creation reached that message.
        return Handle != nullptr;
    }
    // A child dialog: the same template without the popup style, caption, frame and border.
    std::vector<BYTE> copy(bytes, bytes + size);
    bool extended = copy[2] == 0xFF && copy[3] == 0xFF;  // DLGTEMPLATEEX: version 1, signature 0xFFFF
    // DLGTEMPLATEEX starts with version (2 bytes), signature (2), help id (4), extended style (4),
    // style (4): style at 12, extended style at 8; the plain DLGTEMPLATE has style at 0 and
    // extended style at 4.
    std::size_t styleAt = extended ? 12 : 0, exStyleAt = extended ? 8 : 4;
    DWORD style, exStyle;
    std::memcpy(&style, &copy[styleAt], sizeof style);
    std::memcpy(&exStyle, &copy[exStyleAt], sizeof exStyle);
    // Only WS_CHILD and WS_VISIBLE come from Attr.Style; all other template styles, such as
    // WS_CLIPCHILDREN, are kept as they are.
    style = (style & ~DWORD(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | DS_MODALFRAME)) | (Attr.Style & (WS_CHILD | WS_VISIBLE));
    exStyle &= ~DWORD(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE);
    std::memcpy(&copy[styleAt], &style, sizeof style);
    std::memcpy(&copy[exStyleAt], &exStyle, sizeof exStyle);
    CreateDialogIndirectParamA(instance, reinterpret_cast<const DLGTEMPLATE*>(copy.data()), parent, StdDlgProc, self);
    return Handle != nullptr;
}

// ReturnValue is stored first so that GetReturnValue still answers after the window is gone.
void TDialog::Destroy(int returnValue) {
    ReturnValue = returnValue;
    TWindow::Destroy(returnValue);
}

bool TDialog::DispatchCommand(int id) {
    static const TResponseEntry<TDialog> table[] = {
        {IDOK, &TDialog::CmOk},
        {IDCANCEL, &TDialog::CmCancel},
    };
    return Respond(this, table, id) || TWindow::DispatchCommand(id);
}

void TDialog::CmOk() {
    if (CanClose()) Destroy(IDOK);
}

void TDialog::CmCancel() { Destroy(IDCANCEL); }

bool TDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The dialog manager turns WM_CLOSE into IDCANCEL.
    if (message == WM_CLOSE) return false;
    return TWindow::HandleMessage(message, wParam, lParam, result);
}

// True means the dialog manager consumed the message (Tab, arrows, Enter), so the loop must not
// translate or dispatch it again.
bool TDialog::PreProcessMsg(MSG& msg) { return Handle && IsDialogMessageA(Handle, &msg); }

INT_PTR CALLBACK TDialog::StdDlgProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        TDialog* dialog = reinterpret_cast<TDialog*>(lParam);
        // Bind runs before SetupWindow so the children it creates see a parent handle.
        dialog->Bind(handle);
        dialog->SetupWindow();
        return TRUE;  // the focus goes to the first control that takes it
    }
    TWindow* window = FromHandle(handle);
    if (!window) return FALSE;
    LRESULT result = 0;
    bool handled = window->HandleMessage(message, wParam, lParam, result);
    // WM_NCDESTROY is the last message, so the object link is dropped only after it was handled.
    if (message == WM_NCDESTROY) window->Unbind();
    // A dialog procedure returns only TRUE or FALSE; a handled message's real result reaches the
    // dialog manager through DWLP_MSGRESULT.
    if (handled) SetWindowLongPtrA(handle, DWLP_MSGRESULT, result);
    return handled ? TRUE : FALSE;
}

// ---------------------------------------------------------------- TStatic

TStatic::TStatic(TWindow* parent, int resourceId, TModule* module) : TWindow(parent, nullptr, module) {
    Attr.Id = resourceId;
}

bool TStatic::Create() {
    // Works only after the parent dialog exists, since the control comes from its template by id;
    // before that Create returns false.
    if (!Handle && Parent && Parent->GetHandle()) BindControl(GetDlgItem(Parent->GetHandle(), Attr.Id));
    return Handle != nullptr;
}

// ---------------------------------------------------------------- file dialogs

TOpenSaveDialog::TData::TData(DWORD flags, const char* filter, const char* initialDir, const char* defaultExt,
                              int filterIndex)
    : Flags(flags | OFN_LONGNAMES),
      FilterIndex(filterIndex),
      InitialDir(initialDir ? initialDir : ""),
      DefExt(defaultExt && *defaultExt == '.' ? defaultExt + 1 : defaultExt ? defaultExt : "") {
    // GetVersion's low byte is the major version, so Windows 95 and NT 4 and later get the
    // Explorer-style dialog.
    if (LOBYTE(LOWORD(GetVersion())) >= 4) Flags |= OFN_EXPLORER;
    // "desc|pattern|" becomes "desc\0pattern\0", and an empty text ends the list.
    if (filter && *filter) {
        Filter.assign(filter, filter + std::strlen(filter));
        for (char& c : Filter) {
            if (c == '|') c = '\0';
        }
        // Example: "Text|*.txt|" becomes "Text\0*.txt\0", already zero-ended, then gains the final
        // '\0'; "Text|*.txt" gets both.
        if (Filter.back() != '\0') Filter.push_back('\0');
        Filter.push_back('\0');
    }
}

TOpenSaveDialog::TOpenSaveDialog(TWindow* parent, TData& data, const char* title)
    : Parent(parent), Data(data), Title(title) {}

int TOpenSaveDialog::Execute() {
    // The proposed name is cut to fit the buffer so the platform always finds its terminating
    // zero.
    Data.FileName[MaxPath - 1] = '\0';
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Parent ? Parent->GetHandle() : nullptr;
    ofn.lpstrFilter = Data.Filter.empty() ? nullptr : Data.Filter.data();
    ofn.nFilterIndex = static_cast<DWORD>(Data.FilterIndex);
    ofn.lpstrFile = Data.FileName;
    ofn.nMaxFile = MaxPath;
    ofn.lpstrInitialDir = Data.InitialDir.empty() ? nullptr : Data.InitialDir.c_str();
    ofn.lpstrTitle = Title;
    ofn.Flags = Data.Flags;
    ofn.lpstrDefExt = Data.DefExt.empty() ? nullptr : Data.DefExt.c_str();
    if (Run(ofn)) {
        Data.Error = 0;
        // The chosen filter is kept so the next run with the same data preselects it.
        Data.FilterIndex = static_cast<int>(ofn.nFilterIndex);
        return IDOK;
    }
    // CommDlgExtendedError gives 0 when the user cancelled and an error code when the dialog
    // itself failed.
    Data.Error = CommDlgExtendedError();
    return IDCANCEL;
}
