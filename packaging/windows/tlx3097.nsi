; The Windows installer: the window with its Start-menu entries and an uninstaller; the command
; line and the monitor on request (the component page, or /CLI and /MONITOR with /S). VERSION,
; STAGE (the zip's folder) and OUTFILE come from ./package-windows.
; 64-bit, as the programs: a 32-bit installer would need 32-bit Windows support (wine32) to run.
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"

Name "TLX3097 Sensor Tool"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\TLX3097"
InstallDirRegKey HKLM "Software\TLX3097" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TLX3097"

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

Section "TLX3097 window" SecWindow
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\tlx3097.exe"
  File "${STAGE}\*.dll"
  SetOutPath "$INSTDIR\platforms"
  File "${STAGE}\platforms\*.dll"
  SetOutPath "$INSTDIR\styles"
  File /nonfatal "${STAGE}\styles\*.dll"
  SetOutPath "$INSTDIR\tls"
  File /nonfatal "${STAGE}\tls\*.dll"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\TLX3097"
  CreateShortcut "$SMPROGRAMS\TLX3097\TLX3097.lnk" "$INSTDIR\tlx3097.exe"
  CreateShortcut "$SMPROGRAMS\TLX3097\Uninstall TLX3097.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\TLX3097" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "TLX3097 Sensor Tool"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tlx3097.exe"
SectionEnd

Section /o "tlx3097-cli (command line)" SecCli
  SetOutPath "$INSTDIR"
  File "${STAGE}\tlx3097-cli.exe"
SectionEnd

Section /o "tlx3097-monitor (Prometheus, MQTT, web page)" SecMonitor
  SetOutPath "$INSTDIR"
  File "${STAGE}\tlx3097-monitor.exe"
  File "${STAGE}\ca-certificates.crt"
  File "${STAGE}\monitor.yaml"
  File "${STAGE}\web-config.yml"
SectionEnd

; Installed for every user of the PC, as the folder in Program Files is.
Function .onInit
  SetRegView 64
  SetShellVarContext all
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CLI" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecCli} ${SF_SELECTED}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/MONITOR" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecMonitor} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; Only what was installed: a comm.set saved beside the program stays, and so does its folder; so
; does monitor.yaml, which may have been edited.
Section "Uninstall"
  Delete "$INSTDIR\tlx3097.exe"
  Delete "$INSTDIR\tlx3097-cli.exe"
  Delete "$INSTDIR\tlx3097-monitor.exe"
  Delete "$INSTDIR\ca-certificates.crt"
  Delete "$INSTDIR\web-config.yml"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\platforms\*.dll"
  Delete "$INSTDIR\styles\*.dll"
  Delete "$INSTDIR\tls\*.dll"
  RMDir "$INSTDIR\platforms"
  RMDir "$INSTDIR\styles"
  RMDir "$INSTDIR\tls"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\TLX3097\TLX3097.lnk"
  Delete "$SMPROGRAMS\TLX3097\Uninstall TLX3097.lnk"
  RMDir "$SMPROGRAMS\TLX3097"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\TLX3097"
SectionEnd
