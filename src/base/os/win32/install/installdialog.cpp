// The modal install-folder chooser: an edit box with the folder and a tree of the shell's
// namespace from the desktop down, holding only what can lead to a local file-system
// folder. A tree item is filled in when first expanded; selecting one proposes its folder
// joined with the game name. OK checks the folder and keeps the dialog open until the
// check accepts one.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include "base/os/win32/install/install.h"
#include "base/os/win32/install/install_local.h"
#include "base/os/win32/osstr.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

namespace {

// InitDialog finds the controls by these ids and s_items creates them with the same ones. They
// stay clear of IDOK, IDCANCEL and 0, which stands for the dialog's title in
// InstallSetDialogTexts.
enum {
    ID_LOCATION_TEXT = 101,
    ID_FOLDERS_TEXT  = 102,
    ID_FOLDER        = 103,
    ID_TREE          = 104,
};

const unsigned EDIT_CHARS     = MAX_PATH;
const unsigned TEMPLATE_BYTES = 512;
// A positive height asks CreateFontA for a cell height; a negative one would mean character height
// and give larger text.
const int      FONT_HEIGHT    = 12;

// GetAttributesOf reports on the bits it is asked for, so a flag tested in InsertItem must also be
// listed here.
const ULONG ATTRIBUTES_ASKED = SFGAO_HIDDEN | SFGAO_COMPRESSED | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR
    | SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_LINK;

// One per tree item: where the item is in the namespace.
struct FolderItem {
    // Empty (first cb is 0) for the desktop item, which FillItem relies on to recognise it.
    ITEMIDLIST *   ids;      // absolute, from the shell allocator
    IShellFolder * parent;   // held
};

// Lives on the stack of InstallBrowseFolder for as long as the modal dialog runs. The window
// reaches it through DWLP_USER from WM_INITDIALOG until Destroy. It starts zeroed, so Destroy can
// tell what was acquired.
struct DialogState {
    HWND           dialog;
    HWND           tree;
    HWND           edit;
    HFONT          font;
    // Size of folder in characters: that of the copy in InstallBrowseFolder, not that of the
    // caller's buffer.
    unsigned       chars;
    wchar_t *      folder;   // the caller's folder (a copy); the accepted one on OK
    IMalloc *      malloc;
    IShellFolder * desktop;
};

//============================================================================
// Item-id lists
//============================================================================

const ITEMIDLIST * NextId (const ITEMIDLIST * ids) {
    // cb counts its own two bytes as well, so adding it lands on the next entry. At the terminator
    // cb is 0 and the pointer would stand still, so callers test cb first.
    return (const ITEMIDLIST *)((const BYTE *)ids + ids->mkid.cb);
}

// Null counts as empty, which lets InsertItem be called without parent ids for the root. Two
// entries of 20 and 30 bytes give 50.
unsigned IdListBytes (const ITEMIDLIST * ids) {   // without the terminator
    unsigned bytes = 0;
    for (; ids && ids->mkid.cb; ids = NextId(ids))
        bytes += ids->mkid.cb;
    return bytes;
}

// The final entry is the item's id relative to its own folder. For an empty list the result is the
// list itself, not null.
const ITEMIDLIST * LastId (const ITEMIDLIST * ids) {
    const ITEMIDLIST * last = ids;
    for (; ids->mkid.cb; ids = NextId(ids))
        last = ids;
    return last;
}

// Joins an absolute list and a relative one into a new absolute list. A parent of 20 bytes and a
// child of 30 take 52: both bodies, then a zero cb as terminator. The caller owns the result and
// must free it with the same allocator; null means out of memory.
ITEMIDLIST * CombineIds (IMalloc * malloc, const ITEMIDLIST * parent, const ITEMIDLIST * child) {
    unsigned parentBytes = IdListBytes(parent), childBytes = IdListBytes(child);
    BYTE * ids = (BYTE *)malloc->Alloc(parentBytes + childBytes + sizeof(USHORT));
    if (!ids)
        return nullptr;
    if (parentBytes)
        MemCopy(ids, parent, parentBytes);
    if (childBytes)
        MemCopy(ids + parentBytes, child, childBytes);
    MemZero(ids + parentBytes + childBytes, sizeof(USHORT));
    return (ITEMIDLIST *)ids;
}

// A display name as narrow text; frees what the shell allocated for it.
void StrRetToText (IMalloc * malloc, STRRET * ret, const ITEMIDLIST * id, char out[], unsigned bytes) {
    switch (ret->uType) {
        case STRRET_WSTR:
            OsWideToAnsi(out, ret->pOleStr, bytes);
            malloc->Free(ret->pOleStr);
            break;
        // The text lies inside the id itself, so id must be the very child that GetDisplayNameOf
        // was asked about.
        case STRRET_OFFSET:
            StrCopyA(out, (const char *)id + ret->uOffset, bytes);
            break;
        case STRRET_CSTR:
            StrCopyA(out, ret->cStr, bytes);
            break;
        default:
            out[0] = 0;
            break;
    }
}

//============================================================================
// The tree
//============================================================================

// Drives that are not a fixed local disk (floppies, removable, network, CD-ROM) and
// network entries are no place to install to.
bool IsUnwantedDrive (IShellFolder * parent, const ITEMIDLIST * child) {
    SHDESCRIPTIONID description;
    // An item without a description is kept; the attribute tests in InsertItem have already passed
    // it.
    if (FAILED(SHGetDataFromIDListA(parent, child, SHGDFIL_DESCRIPTIONID, &description, sizeof(description))))
        return false;
    DWORD id = description.dwDescriptionId;
    // Relies on the shell's SHDID values being consecutive from the 3.5-inch drive to the last
    // network kind. An ordinary directory has a lower value and passes, and so do the three
    // exceptions inside the range, RAM disks among them.
    return id >= SHDID_COMPUTER_DRIVE35 && id <= SHDID_NET_OTHER && id != SHDID_COMPUTER_FIXED
        && id != SHDID_COMPUTER_RAMDISK && id != SHDID_COMPUTER_OTHER;
}

// With SHGFI_PIDL the first argument is read as an id list despite its type, so ids must be
// absolute. The index refers to the system's small-icon list that InitDialog gives the tree. If
// the call fails, the zeroed info yields icon 0.
int SystemIcon (const ITEMIDLIST * ids, UINT flags) {
    SHFILEINFOA info = {};
    SHGetFileInfoA((const char *)ids, 0, &info, sizeof(info), SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | flags);
    return info.iIcon;
}

// Adds one child of parentFolder below parentItem, or silently leaves it out. child is relative to
// parentFolder and remains the caller's, as its ids are copied into the new item.
void InsertItem (DialogState * state, HTREEITEM parentItem, IShellFolder * parentFolder, const ITEMIDLIST * parentIds,
    const ITEMIDLIST * child) {
    // In and out: the mask of attributes wanted goes in, and those the item has come back.
    ULONG attributes = ATTRIBUTES_ASKED;
    if (FAILED(parentFolder->GetAttributesOf(1, &child, &attributes)))
        return;
    if (attributes & (SFGAO_HIDDEN | SFGAO_COMPRESSED))
        return;
    // SFGAO_FILESYSANCESTOR keeps places that have no path themselves but lead to folders, such as
    // the computer entry above the drives.
    if (!(attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)))
        return;
    if (IsUnwantedDrive(parentFolder, child))
        return;

    char name[MAX_PATH] = "";
    STRRET ret;
    // If the name can't be had, the item is still inserted, with an empty label.
    if (SUCCEEDED(parentFolder->GetDisplayNameOf(child, SHGDN_INFOLDER, &ret)))
        StrRetToText(state->malloc, &ret, child, name, sizeof(name));

    FolderItem * item = new FolderItem;
    item->ids = CombineIds(state->malloc, parentIds, child);
    if (!item->ids) {
        delete item;
        return;
    }
    // The item holds its own reference, because FillItem releases the folder as soon as the
    // children are in. FreeItem gives it back.
    item->parent = parentFolder;
    parentFolder->AddRef();

    UINT overlay = (attributes & SFGAO_LINK) ? SHGFI_LINKOVERLAY : 0;
    TVINSERTSTRUCTA insert = {};
    insert.hParent             = parentItem;
    insert.hInsertAfter        = TVI_LAST;
    insert.item.mask           = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText        = name;
    insert.item.iImage         = SystemIcon(item->ids, overlay);
    insert.item.iSelectedImage = SystemIcon(item->ids, overlay | SHGFI_OPENICON);
    // Shows the expand button although no child has been inserted yet. The children come from
    // FillItem at the first expansion.
    insert.item.cChildren      = (attributes & SFGAO_FOLDER) && (attributes & SFGAO_HASSUBFOLDER) ? 1 : 0;
    // From here the tree carries the item, and TVN_DELETEITEMA hands it back to be freed.
    insert.item.lParam         = (LPARAM)item;
    // An item that was not inserted gets no delete notification, so its ids, folder reference and
    // memory are released here.
    if (!SendMessageA(state->tree, TVM_INSERTITEMA, 0, (LPARAM)&insert)) {
        state->malloc->Free(item->ids);
        parentFolder->Release();
        delete item;
    }
}

// Siblings in the order their folder gives; a failed comparison counts as equal.
int CALLBACK CompareItems (LPARAM a, LPARAM b, LPARAM folder) {
    // CompareIDs expects ids relative to the folder it is called on, while the items store
    // absolute ones; hence LastId.
    HRESULT result = ((IShellFolder *)folder)->CompareIDs(0, LastId(((FolderItem *)a)->ids),
        LastId(((FolderItem *)b)->ids));
    if (FAILED(result))
        return 0;
    // The order is in the low 16 bits as a signed number. 0xFFFF must become -1 through the cast
    // to short; as a plain int it would be 65535 and reverse the order.
    short order = (short)HRESULT_CODE(result);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void SetHasChildren (HWND tree, HTREEITEM handle, bool children) {
    TVITEMA item = {};
    item.mask      = TVIF_HANDLE | TVIF_CHILDREN;
    item.hItem     = handle;
    item.cChildren = children ? 1 : 0;
    SendMessageA(tree, TVM_SETITEMA, 0, (LPARAM)&item);
}

// Enumerates the subfolders of item and inserts them below handle. OnNotify calls it just for
// items without children, otherwise every entry would appear twice.
void FillItem (DialogState * state, HTREEITEM handle, const FolderItem * item) {
    IShellFolder * folder = nullptr;
    // An empty id list means the desktop, which is already at hand and needs no binding. The extra
    // reference balances the Release at the end.
    if (!item->ids->mkid.cb) {
        folder = state->desktop;
        folder->AddRef();
    }
    else if (FAILED(state->desktop->BindToObject(item->ids, nullptr, IID_IShellFolder, (void **)&folder))) {
        folder = nullptr;
    }
    IEnumIDList * children = nullptr;
    // Compared with S_OK rather than tested with SUCCEEDED, because S_FALSE is a success code that
    // comes without an enumerator. SHCONTF_FOLDERS leaves out files.
    if (folder && folder->EnumObjects(state->dialog, SHCONTF_FOLDERS, &children) == S_OK && children) {
        ITEMIDLIST * child;
        ULONG fetched;
        while (children->Next(1, &child, &fetched) == S_OK && fetched) {
            InsertItem(state, handle, folder, item->ids, child);
            state->malloc->Free(child);
        }
        children->Release();
    }
    // Children present here were inserted just now, so folder is not null when CompareItems uses
    // it. With none, because binding failed or all were filtered out, the button is taken away.
    if (SendMessageA(state->tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)handle)) {
        TVSORTCB sort = { handle, CompareItems, (LPARAM)folder };
        SendMessageA(state->tree, TVM_SORTCHILDRENCB, 0, (LPARAM)&sort);
    }
    else {
        SetHasChildren(state->tree, handle, false);
    }
    if (folder)
        folder->Release();
}

// Undoes what InsertItem acquired. It needs state->malloc, so it has to run before Destroy
// releases that.
void FreeItem (DialogState * state, FolderItem * item) {
    state->malloc->Free(item->ids);
    item->parent->Release();
    delete item;
}

//============================================================================
// The dialog
//============================================================================

void SetFolderText (DialogState * state, const wchar_t folder[]) {
    char text[EDIT_CHARS];
    OsWideToAnsi(text, folder, sizeof(text));
    SetWindowTextA(state->edit, text);
}

void ShowSelected (DialogState * state, const FolderItem * item) {
    char pathA[MAX_PATH];
    // Places without a path, such as the computer entry, bring back the starting folder, since
    // state->folder doesn't change before OK. Otherwise selecting "C:\Games" proposes "C:\Games\"
    // followed by the game name.
    if (!item || !SHGetPathFromIDListA(item->ids, pathA)) {
        SetFolderText(state, state->folder);
        return;
    }
    wchar_t path[MAX_PATH];
    OsAnsiToWide(path, pathA, ARRSIZE(path));
    InstallJoinGameName(path, ARRSIZE(path));
    SetFolderText(state, path);
}

// Runs once, on WM_INITDIALOG. The window handles and DWLP_USER must be set before the root item
// is inserted, as the tree's notifications are handled through them.
void InitDialog (HWND dialog, DialogState * state) {
    state->dialog = dialog;
    state->tree   = GetDlgItem(dialog, ID_TREE);
    state->edit   = GetDlgItem(dialog, ID_FOLDER);
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)state);
    OsWindowCenter(dialog);

    // Parallel to strings below: ids[i] gets strings[i], and the leading 0 is the title.
    const unsigned ids[]     = { 0, IDOK, IDCANCEL, ID_LOCATION_TEXT, ID_FOLDERS_TEXT };
    const unsigned strings[] = { INSTALL_STR_CHOOSER_TITLE, INSTALL_STR_OK, INSTALL_STR_CANCEL, INSTALL_STR_LOCATION,
        INSTALL_STR_FOLDERS };
    static_assert(ARRSIZE(ids) == ARRSIZE(strings), "every control has its string");
    InstallSetDialogTexts(dialog, ARRSIZE(ids), ids, strings);

    state->font = InstallIsWindows9x() ? (HFONT)GetStockObject(DEFAULT_GUI_FONT)
        : CreateFontA(FONT_HEIGHT, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Shell Dlg");
    // The tree is not in this list and keeps the font the dialog gave it.
    const int withFont[] = { ID_FOLDER, ID_LOCATION_TEXT, ID_FOLDERS_TEXT, IDOK, IDCANCEL };
    for (int id : withFont)
        SendDlgItemMessageA(dialog, id, WM_SETFONT, (WPARAM)state->font, FALSE);
    SetFolderText(state, state->folder);

    // The call returns the system's shared image list; the path merely serves to ask for it. The
    // list belongs to the system, so Destroy doesn't free it.
    SHFILEINFOA info = {};
    HIMAGELIST icons = (HIMAGELIST)SHGetFileInfoA("C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    SendMessageA(state->tree, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)icons);

    // Without the allocator or the desktop folder the tree stays empty, but the player can still
    // type a folder.
    if (FAILED(SHGetMalloc(&state->malloc)))
        state->malloc = nullptr;
    if (FAILED(SHGetDesktopFolder(&state->desktop)))
        state->desktop = nullptr;
    ITEMIDLIST * desktopIds = nullptr;
    if (state->malloc && state->desktop
            && SUCCEEDED(SHGetSpecialFolderLocation(dialog, CSIDL_DESKTOP, &desktopIds)) && desktopIds) {
        // The desktop is the single root. Its parent ids are null and its own list is empty, so
        // the combined list is empty too.
        InsertItem(state, TVI_ROOT, state->desktop, nullptr, desktopIds);
        state->malloc->Free(desktopIds);
    }
}

// On refusal InstallCheckFolder has already told the player, and returning leaves the dialog open
// with the text as typed. On success text holds the canonical path, which goes to the copy in
// InstallBrowseFolder before the dialog ends.
void Accept (DialogState * state) {
    char textA[EDIT_CHARS];
    GetWindowTextA(state->edit, textA, sizeof(textA));
    wchar_t text[EDIT_CHARS];
    OsAnsiToWide(text, textA, ARRSIZE(text));
    if (!InstallCheckFolder(state->dialog, ARRSIZE(text), text))
        return;
    StrCopy(state->folder, text, state->chars);
    EndDialog(state->dialog, IDOK);
}

// Handles WM_DESTROY, when the child windows still exist. Deleting the items sends TVN_DELETEITEMA
// back into the dialog procedure at once, so the allocator must not be released nor DWLP_USER
// cleared before that.
void Destroy (HWND dialog, DialogState * state) {
    if (state->font)
        DeleteObject(state->font);
    // The items' data goes while the state can still free it.
    SendMessageA(state->tree, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
    if (state->desktop)
        state->desktop->Release();
    if (state->malloc)
        state->malloc->Release();
    SetWindowLongPtrA(dialog, DWLP_USER, 0);
}

void OnNotify (DialogState * state, const NMHDR * header) {
    const NMTREEVIEWA * tree = (const NMTREEVIEWA *)header;
    switch (header->code) {
        case TVN_ITEMEXPANDINGA:
            // The notification also comes for collapsing, and again at later expansions. Looking
            // for a first child keeps an item that is already filled from being filled twice.
            if ((tree->action & TVE_EXPAND)
                    && !SendMessageA(state->tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)tree->itemNew.hItem))
                FillItem(state, tree->itemNew.hItem, (const FolderItem *)tree->itemNew.lParam);
            break;
        case TVN_SELCHANGEDA:
            ShowSelected(state, (const FolderItem *)tree->itemNew.lParam);
            break;
        // A deletion describes the item in itemOld; the other two notifications use itemNew.
        case TVN_DELETEITEMA:
            if (tree->itemOld.lParam)
                FreeItem(state, (FolderItem *)tree->itemOld.lParam);
            break;
        default:
            break;
    }
}

INT_PTR CALLBACK InstallFolderDialogProc (HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        InitDialog(dialog, (DialogState *)lParam);
        return TRUE;
    }
    DialogState * state = (DialogState *)GetWindowLongPtrA(dialog, DWLP_USER);
    // Windows sends some messages before WM_INITDIALOG, and others may follow Destroy. They find
    // no state and get the default handling.
    if (!state)
        return FALSE;
    switch (message) {
        case WM_NOTIFY:
            if (((const NMHDR *)lParam)->idFrom != ID_TREE)
                return FALSE;
            OnNotify(state, (const NMHDR *)lParam);
            // For WM_NOTIFY the returned TRUE only says the message was handled; the sender's
            // answer is read from DWLP_MSGRESULT. Nonzero there would forbid an expansion.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);   // let every expansion happen
            return TRUE;
        case WM_COMMAND:
            // Enter arrives as IDOK, Esc and the close box as IDCANCEL. Ending with 0 makes
            // InstallBrowseFolder leave the caller's folder alone.
            if (LOWORD(wParam) == IDOK)
                Accept(state);
            else if (LOWORD(wParam) == IDCANCEL)
                EndDialog(dialog, 0);
            else
                return FALSE;
            return TRUE;
        case WM_DESTROY:
            Destroy(dialog, state);
            return FALSE;
        default:
            return FALSE;
    }
}

//============================================================================
// The template
//============================================================================

// Writes a dialog template, its items on double-word bounds, into a fixed buffer.
struct TemplateWriter {
    // A dialog template must start on a double-word bound. BuildTemplate pads by count alone,
    // which is right only when the buffer itself is aligned.
    alignas(4) BYTE bytes[TEMPLATE_BYTES];
    unsigned count;

    void Word (unsigned value) {
        ASSERT(count + sizeof(WORD) <= sizeof(bytes));
        WORD word = (WORD)value;
        MemCopy(bytes + count, &word, sizeof(word));
        count += sizeof(word);
    }
    // Writes the terminating zero as well, so an empty string still takes one word, as the
    // template format requires for an absent text.
    void Text (const wchar_t text[]) {
        do
            Word(*text);
        while (*text++);
    }
};

struct TemplateItem {
    WORD            id;
    const wchar_t * windowClass;   // by name, or by atom below
    WORD            atom;
    // In dialog units, which Windows scales by the dialog's font, not in pixels.
    short           x, y, cx, cy;
    DWORD           style;
};

const WORD ATOM_BUTTON = 0x0080, ATOM_EDIT = 0x0081, ATOM_STATIC = 0x0082;

// The order here is the tab order. The folder edit is the first entry with WS_TABSTOP, so it gets
// the focus when the dialog opens.
const TemplateItem s_items[] = {
    { ID_LOCATION_TEXT, nullptr, ATOM_STATIC, 6, 6, 244, 8, SS_LEFT },
    { ID_FOLDER, nullptr, ATOM_EDIT, 6, 17, 244, 14, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL },
    { ID_FOLDERS_TEXT, nullptr, ATOM_STATIC, 6, 36, 244, 8, SS_LEFT },
    { ID_TREE, WC_TREEVIEWW, 0, 6, 47, 244, 127, WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES
        | TVS_LINESATROOT | TVS_DISABLEDRAGDROP | TVS_NOTOOLTIPS },
    { IDOK, nullptr, ATOM_BUTTON, 257, 4, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON },
    { IDCANCEL, nullptr, ATOM_BUTTON, 257, 22, 50, 14, WS_TABSTOP | BS_PUSHBUTTON },
};

// Writes the header, then the items, in the order DLGTEMPLATE prescribes. With the present strings
// the header takes 54 bytes and the whole template 246 of the 512; a longer list must still fit
// TEMPLATE_BYTES.
void BuildTemplate (TemplateWriter * out) {
    out->count = 0;
    // DS_SETFONT announces the point size and font name written below. Without it Windows would
    // read them as the first item.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    // Double words go out low word first, matching their layout in memory.
    out->Word(style & 0xFFFF); out->Word(style >> 16);
    out->Word(0); out->Word(0);                   // no extended style
    out->Word(ARRSIZE(s_items));
    out->Word(21); out->Word(24); out->Word(313); out->Word(178);
    out->Word(0);                                 // no menu
    out->Word(0);                                 // the dialog class
    out->Text(L"");                               // the title is set at initialisation
    out->Word(8);                                 // point size
    out->Text(L"MS Sans Serif");
    for (const TemplateItem & item : s_items) {
        // Everything is written in words, so count is even and one zero word is enough: the header
        // ends at 54 and the first item starts at 56.
        if (out->count & 3)
            out->Word(0);
        DWORD itemStyle = WS_CHILD | WS_VISIBLE | item.style;
        out->Word(itemStyle & 0xFFFF); out->Word(itemStyle >> 16);
        out->Word(0); out->Word(0);               // no extended style
        out->Word((WORD)item.x); out->Word((WORD)item.y); out->Word((WORD)item.cx); out->Word((WORD)item.cy);
        out->Word(item.id);
        if (item.windowClass) {
            out->Text(item.windowClass);
        }
        else {
            // 0xFFFF tells Windows that a class atom follows instead of a class name.
            out->Word(0xFFFF);
            out->Word(item.atom);
        }
        out->Text(L"");                           // texts are set at initialisation
        out->Word(0);                             // no creation data
    }
}

} // namespace

int InstallBrowseFolder (unsigned chars, wchar_t folder[]) {
    // Registers the tree view's window class. Without it the dialog could not create the tree and
    // would fail to open.
    InitCommonControls();
    TemplateWriter dialogTemplate;
    BuildTemplate(&dialogTemplate);

    // The dialog works on a copy, so a cancelled choice leaves folder as it was.
    wchar_t copy[MAX_PATH];
    StrCopy(copy, folder, ARRSIZE(copy));
    DialogState state = {};
    state.chars  = ARRSIZE(copy);
    state.folder = copy;
    INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), (const DLGTEMPLATE *)dialogTemplate.bytes,
        OsWindowGetMain(), InstallFolderDialogProc, (LPARAM)&state);
    // -1 means that the dialog could not be created.
    ASSERT(result != -1);
    if (result != IDOK)
        return 0;
    StrCopy(folder, copy, chars);
    return 1;
}
