// The text numbers each component asks the language files for, one table per
// component, each entry a name and its number. The language files that ship with
// the product (langtexts/files/) carry exactly these numbers in every language,
// which the test of the files checks.
//
// Component 1 is the port monitor (its message dialogs, the job status texts and
// the statistics); component 2 is shared by the control-panel applet and the port
// tool. The applet and the port tool ask for their texts by PanelText only, so no
// number outside the table can be asked for; the port monitor carries its message
// numbers as job data (status reason, statistics) and names them from MonitorText.
#pragma once
#include <array>

namespace langtexts {

// X(name, number) for every text of the port monitor.
#define LANGTEXTS_MONITOR_TEXTS(X)                                              \
  X(RetryButton, 101)          /* Retry button of the prompts */               \
  X(GoOnButton, 102)           /* Retry button of the question prompt */       \
  X(CancelButton, 103)         /* Cancel button */                              \
  X(ModeHeading, 104)          /* heading of the operating-mode group */        \
  X(ModeOnCarrier, 105)        /* line under the mode picture: labels on a carrier */ \
  X(StatusPrinterError, 106)   /* printer status kind 1 */                      \
  X(StatusRibbon, 107)         /* printer status kind 2 */                      \
  X(StatusHeadOpen, 108)       /* printer status kind 3 */                      \
  X(StatusNotReady, 109)       /* printer status kind 4 */                      \
  X(StatusMaterial, 110)       /* printer status kind 5 */                      \
  X(StatusLabelWaiting, 111)   /* printer status kinds 10 and 11 */             \
  X(PrinterError, 112)         /* printer error, or any other status kind */    \
  X(JobMismatch, 113)          /* job resolution or label size does not fit */  \
  X(NoAnswer, 114)             /* time-out or no communication */               \
  X(NotReserved, 115)          /* printer cannot be reserved */                 \
  X(CannotOpen, 116)           /* connection cannot be opened */                \
  X(NoConnectionObject, 118)   /* connection object cannot be created */        \
  X(JobFailed, 120)            /* job cannot be processed */                    \
  X(LabelRefused, 121)         /* mode prompt after a refused label */          \
  X(HeadTooNarrow, 122)        /* print head narrower than the paper */         \
  X(HeadUnreadable, 123)       /* print head cannot be read */                  \
  X(OldSoftware, 124)          /* printer software unknown or too old */        \
  X(MemoryTooSmall, 125)       /* printer memory too small */                   \
  X(ResolutionNotSet, 129)     /* job resolution cannot be set */               \
  X(ScriptError, 131)          /* error in another handler's script */          \
  X(MessageTail, 132)          /* sentence appended to every message */         \
  X(MachineBusy, 133)          /* labelling machine busy, label sent again */

// X(name, number) for every text of the applet and the port tool.
#define LANGTEXTS_PANEL_TEXTS(X)                                                \
  X(AppletName, 101)            /* the applet's name in the control panel */   \
  X(AppletInfo, 102)            /* applet description and sheet caption */     \
  X(TabGeneral, 103)                                                            \
  X(TabAdvanced, 104)                                                           \
  X(TabInfo, 105)                                                               \
  X(TreeLabel, 107)                                                             \
  X(TreeRoot, 108)                                                              \
  X(OutputMode, 110)                                                            \
  X(BackingPaper, 111)                                                          \
  X(Cutter, 112)                                                                \
  X(CutterActive, 113)                                                          \
  X(PeelOffBarrier, 114)                                                        \
  X(LabelFeed, 115)                                                             \
  X(OffsetHorizontal, 116)                                                      \
  X(OffsetVertical, 117)                                                        \
  X(PrintSpeed, 118)                                                            \
  X(EdgeOffset, 119)                                                            \
  X(Rotate180, 120)                                                             \
  X(ReverseMode, 121)                                                           \
  X(Saturation, 122)                                                            \
  X(PrintableWidth, 123)                                                        \
  X(PrintableWidthMm, 124)                                                      \
  X(Resolution, 125)                                                            \
  X(DotsPerInch, 126)                                                           \
  X(DotsPerMm, 127)                                                             \
  X(PrinterProperties, 128)                                                     \
  X(PrinterName, 129)                                                           \
  X(DriverName, 130)                                                            \
  X(PortName, 131)                                                              \
  X(Selectable, 132)                                                            \
  X(NotSelectable, 133)                                                         \
  X(LeaveQuestion, 134)         /* one %s, the printer's name, filled in */     \
  X(CutterPresent, 136)                                                         \
  X(Label, 137)                                                                 \
  X(MonitorVersion, 138)                                                        \
  X(FormName, 139)                                                              \
  X(FormWidth, 140)                                                             \
  X(FormHeight, 141)                                                            \
  X(FormEditorCaption, 142)                                                     \
  X(FormSize, 143)                                                              \
  X(ErrorCaption, 144)                                                          \
  X(NotSaved, 145)                                                              \
  X(Refresh, 146)                                                               \
  X(FormExistsCaption, 147)                                                     \
  X(FormExists, 148)                                                            \
  X(LeaveCaption, 149)                                                          \
  X(PortToolTitle, 150)                                                         \
  X(SerialGroup, 151)                                                           \
  X(ComPort, 152)                                                               \
  X(BaudRate, 153)                                                              \
  X(TcpIpGroup, 154)                                                            \
  X(IpAddress, 155)                                                             \
  X(ProfibusGroup, 156)                                                         \
  X(ProfibusAddress, 157)                                                       \
  X(PortExists, 158)                                                            \
  X(PortExistsCaption, 159)                                                     \
  X(PortNameInvalid, 160)                                                       \
  X(PortNameInvalidCaption, 161)                                                \
  X(NewPortCaption, 162)                                                        \
  X(NewPortName, 163)                                                           \
  X(NewPortNext, 164)                                                           \
  X(FormUnknown, 165)                                                           \
  X(RenameCaption, 166)                                                         \
  X(RenameQuestion, 167)                                                        \
  X(ConfigurePort, 168)                                                         \
  X(OkButton, 169)                                                              \
  X(CancelButton, 170)                                                          \
  X(ApplyButton, 171)                                                           \
  X(DefaultsButton, 172)                                                        \
  X(BackButton, 173)                                                            \
  X(DeleteFormCaption, 174)                                                     \
  X(DeleteFormQuestion, 175)                                                    \
  X(Continuous, 176)                                                            \
  X(ProfibusCard, 179)                                                          \
  X(DeviceLumo, 180)                                                            \
  X(DeviceLumo58, 181)                                                          \
  X(DeviceLabel, 182)                                                           \
  X(AutomaticFeed, 183)                                                         \
  X(ManualFeed, 184)                                                            \
  X(ModeChangedInfo, 185)       /* "\n" pairs become line breaks */           \
  X(UsbGroup, 186)                                                              \
  X(UsbAddress, 187)                                                            \
  X(ComLog, 188)                                                                \
  X(ServerGroup, 189)                                                           \
  X(ServerLog, 190)                                                             \
  X(ServerLogDays, 191)                                                         \
  X(Server58Group, 192)                                                         \
  X(Server58Log, 193)                                                           \
  X(Server58LogDays, 194)                                                       \
  X(LoggingTitle, 195)                                                          \
  X(LoggingUnshownTitle, 196)                                                   \
  X(CopyAll, 197)                                                               \
  X(CopySelected, 198)                                                          \
  X(DeleteAll, 199)                                                             \
  X(DeleteSelected, 200)                                                        \
  X(PrintJobsGroup, 201)                                                        \
  X(NoJobDialogs, 202)                                                          \
  X(JobStatistics, 203)                                                         \
  X(NoSizeWarning, 204)                                                         \
  X(ReceivePort, 205)                                                           \
  X(ResetAssociation, 206)                                                      \
  X(BaudChanged, 207)                                                           \
  X(BaudChangedCaption, 208)                                                    \
  X(AddPrinter, 209)                                                            \
  X(DeletePrinter, 210)                                                         \
  X(DeletePrinterQuestion, 211)                                                 \
  X(PrinterSettings, 212)                                                       \
  X(OpenQueue, 213)                                                             \
  X(AsAdministrator, 214)                                                       \
  X(FormNotFound, 215)                                                          \
  X(ResumeOnErrors, 216)                                                        \
  X(SequenceOn, 217)                                                            \
  X(TabAutomat, 218)                                                            \
  X(RemoteMode0, 219)                                                           \
  X(RemoteMode1, 220)                                                           \
  X(RemoteMode2, 221)                                                           \
  X(LayoutNumber, 222)                                                          \
  X(LogoNumber, 223)                                                            \
  X(OperatingMode, 224)                                                         \
  X(AutomatLabel, 225)                                                          \
  X(LabellingSide, 226)                                                         \
  X(Side1, 227)                                                                 \
  X(Side0, 228)                                                                 \
  X(DeviceMirex, 229)                                                           \
  X(HeskNotice, 230)                                                            \
  X(OrvInfo, 231)                                                               \
  X(FormsDump, 232)                                                             \
  X(ExtendedLogging, 233)

#define LANGTEXTS_ENUMERATOR(name, number) name = number,
#define LANGTEXTS_NUMBER(name, number) number##u,

enum class MonitorText : unsigned { LANGTEXTS_MONITOR_TEXTS(LANGTEXTS_ENUMERATOR) };
enum class PanelText : unsigned { LANGTEXTS_PANEL_TEXTS(LANGTEXTS_ENUMERATOR) };

// Every number of each table, in the table's order.
inline constexpr std::array kMonitorTextNumbers{LANGTEXTS_MONITOR_TEXTS(LANGTEXTS_NUMBER)};
inline constexpr std::array kPanelTextNumbers{LANGTEXTS_PANEL_TEXTS(LANGTEXTS_NUMBER)};

#undef LANGTEXTS_ENUMERATOR
#undef LANGTEXTS_NUMBER

// The number of a text, for the code that keeps text numbers as data.
constexpr unsigned number(MonitorText t) { return static_cast<unsigned>(t); }
constexpr unsigned number(PanelText t) { return static_cast<unsigned>(t); }

// The component numbers at the start of each line.
inline constexpr int kMonitorComponent = 1;
inline constexpr int kPanelComponent = 2;

}  // namespace langtexts
