; The Lumivale installer for 64-bit Windows, built by the Windows build
; (makensis, packaging/windows/CMakeLists.txt), which defines:
;   VERSION   the program's version (x.y)
;   SCR       the screen saver, Lumivale.scr
;   ICON      the program's icon
;   FILES     the starter set's macros (starter-files.cmake writes them)
;   OUTFILE   the installer to write
;
; By default it installs for the user who runs it, with no administrator:
; the screen saver, the starter photos and transitions and the uninstaller
; under the user's local programs folder, the entry among the installed
; programs under HKCU. Run elevated it offers an installation for every
; user instead (/AllUsers chooses it on the command line, /CurrentUser the
; default): the screen saver where the system keeps its screen savers, so
; that every user's list shows it, the rest under the programs folder, the
; entry under HKLM. Unless the user unticks it, Lumivale becomes the
; user's screen saver and the screen-saver settings open. It sets no data
; folder: every user gets one of their own on first use. /S runs it, and
; the uninstaller, silently.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include nsDialogs.nsh
!include "${FILES}"

!define PRODUCT "Lumivale"
!define PUBLISHER "Lumivale developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumivale"
!define DESKTOP_KEY "Control Panel\Desktop"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Var AllUsers    ; 1: an installation for every user
Var Saver       ; where the screen saver goes
Var ForMe       ; the choice page's radio buttons
Var ForEveryone

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_WELCOMEPAGE_TEXT "This installs the ${PRODUCT} photo screen saver.$\r$\n$\r$\nIt shows the photos of your Pictures folder, or a set of sample photos while that holds none.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
Page custom ChoosePage ChoosePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Whether the installer runs with administrator rights.
!macro IsElevated _RESULT
  UserInfo::GetAccountType
  Pop ${_RESULT}
  ${If} ${_RESULT} == "Admin"
    StrCpy ${_RESULT} 1
  ${Else}
    StrCpy ${_RESULT} 0
  ${EndIf}
!macroend

; The folders of the chosen kind of installation; $R9 its folder: where an
; earlier installation of that kind went, else the usual place.
Function UseMode
  ${If} $AllUsers == 1
    SetShellVarContext all
    StrCpy $Saver "$SYSDIR\Lumivale.scr"
    StrCpy $R9 "$PROGRAMFILES64\${PRODUCT}"
  ${Else}
    SetShellVarContext current
    StrCpy $R9 "$LOCALAPPDATA\Programs\${PRODUCT}"
  ${EndIf}
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $R9 $0
  ${EndIf}
FunctionEnd

Function .onInit
  StrCpy $AllUsers 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AllUsers" $1
  ${IfNot} ${Errors}
    !insertmacro IsElevated $2
    ${If} $2 != 1
      MessageBox MB_ICONSTOP "An installation for every user needs administrator rights." /SD IDOK
      SetErrorLevel 740 ; the system's "elevation required"
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
  ${EndIf}
  Call UseMode
  ; A folder given with /D is kept.
  ${If} $INSTDIR == ""
    StrCpy $INSTDIR $R9
  ${EndIf}
FunctionEnd

; Offered only to an installer run elevated; without rights there is no
; choice to make.
Function ChoosePage
  !insertmacro IsElevated $0
  ${If} $0 != 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Choose who uses ${PRODUCT}" "Install it for yourself, or for everyone using this computer."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 10u 100% 12u "Only for me"
  Pop $ForMe
  ${NSD_CreateRadioButton} 0 30u 100% 12u "For everyone using this computer"
  Pop $ForEveryone
  ${If} $AllUsers == 1
    ${NSD_Check} $ForEveryone
  ${Else}
    ${NSD_Check} $ForMe
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ChoosePageLeave
  ${NSD_GetState} $ForEveryone $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $1 1
  ${Else}
    StrCpy $1 0
  ${EndIf}
  ${If} $1 != $AllUsers
    StrCpy $AllUsers $1
    Call UseMode
    StrCpy $INSTDIR $R9
  ${EndIf}
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  ${If} $AllUsers != 1
    StrCpy $Saver "$INSTDIR\Lumivale.scr"
  ${EndIf}
  SetOutPath "$INSTDIR"
  !insertmacro LumivaleInstallStarterFiles
  ClearErrors
  SetOutPath "$INSTDIR"
  ${If} $AllUsers == 1
    SetOutPath "$SYSDIR"
  ${EndIf}
  File "/oname=Lumivale.scr" "${SCR}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    Abort "The files could not be written."
  ${EndIf}

  ; The entry among the installed programs (SHCTX: HKLM for every user,
  ; HKCU for one).
  ${If} $AllUsers == 1
    StrCpy $0 '"$INSTDIR\uninstall.exe" /AllUsers'
  ${Else}
    StrCpy $0 '"$INSTDIR\uninstall.exe"'
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$Saver,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "https://lumivale.org/"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" "$0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" "$0 /S"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  ${If} $AllUsers == 1
    ${GetSize} "$SYSDIR" "/M=Lumivale.scr /S=0K" $2 $3 $4
    IntOp $1 $1 + $2
  ${EndIf}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Section "Make ${PRODUCT} my screen saver" SecSaver
  ; The user's own screen saver, switched on, the change announced.
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$Saver"
  System::Call 'user32::SystemParametersInfoW(i 17, i 1, p 0, i 3)' ; SPI_SETSCREENSAVEACTIVE
  ${IfNot} ${Silent}
    Exec '"$SYSDIR\control.exe" desk.cpl,,@screensaver'
  ${EndIf}
SectionEnd

Function un.onInit
  ; The installation was for every user when the machine's entry names
  ; this folder.
  StrCpy $AllUsers 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    !insertmacro IsElevated $1
    ${If} $1 != 1
      MessageBox MB_ICONSTOP "${PRODUCT} was installed for every user: removing it needs administrator rights." /SD IDOK
      SetErrorLevel 740
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
    SetShellVarContext all
    StrCpy $Saver "$SYSDIR\Lumivale.scr"
  ${Else}
    SetShellVarContext current
    StrCpy $Saver "$INSTDIR\Lumivale.scr"
  ${EndIf}
FunctionEnd

; Removes what the installer put there and nothing else: the data folders
; the program made for its users (%LOCALAPPDATA%\Lumivale), their settings
; and their photos stay.
Section "Uninstall"
  Delete "$Saver"
  !insertmacro LumivaleRemoveStarterFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; The user's screen saver, when it is this one.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == $Saver
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${EndIf}
SectionEnd
