#include "app/uMain.h"

#include "app/AppErrors.h"
#include "app/EventLogger.h"
#include "app/uCompanyPicker.h"
#include "domain/VtoCompany.h"
#include "domain/VtoDriver.h"
#include "foundation/Log4Zerin.h"
#include "foundation/uVtDbSession.h"
#include "platform/rtl/CommandLine.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <iostream>

using namespace rtl;

namespace {

const char* const EventLogSource = "DorvelQuarrow Downloader";

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// In a console run the error box waits for a user who may not be there: the console keeps the reason.
void WriteErrorToConsole(std::exception_ptr error) {
    std::cout << std::flush;
    std::cerr << ExceptionMessageText(error) << std::endl;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TButtonEdit

TButtonEdit::TButtonEdit(QWidget* parent) : QLineEdit(parent), FButton(new QToolButton(this)) {
    FButton->setText(QString::fromUtf8("\u2026"));
    FButton->setCursor(Qt::ArrowCursor);
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    setTextMargins(0, 0, 15, 0);
    connect(FButton, &QToolButton::clicked, this, [this] {
        if (OnButtonClick) OnButtonClick();
    });
}

void TButtonEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

void TButtonEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    FButton->setGeometry(width() - 16, 1, 15, height() - 2);
}

// ---------------------------------------------------------------------------------------------------------
// Switches

void GetSwitchValue(const std::string& Name, const std::string& Default, std::string& Value) {
    Value = Default;
    const std::string name = LowerCase(Name);
    for (int i = 1; i <= ParamCount() - 1; ++i)
        if (LowerCase(ParamStr(i)) == name) Value = ParamStr(i + 1);
}

namespace {

// Whether a switch is given with a value, blank or not.
bool SwitchGiven(const std::string& Name) {
    const std::string name = LowerCase(Name);
    for (int i = 1; i <= ParamCount() - 1; ++i)
        if (LowerCase(ParamStr(i)) == name) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TfrmMain

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
    BuildControls();
    try {
        FormCreate();
    } catch (...) {
        FCreateError = ExceptionMessageText(std::current_exception());
        if (ParamCount() > 0 && !GetUnattended()) WriteErrorToConsole(std::current_exception());
        HandleException(std::current_exception(), this);
    }
}

TfrmMain::~TfrmMain() { FormDestroy(); }

void TfrmMain::BuildControls() {
    setWindowTitle("Dorvel Quarrow Downloader");
    QFont font;
    font.setFamilies({"Tahoma", "DejaVu Sans", "Sans Serif"});
    font.setPixelSize(11);
    setFont(font);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    resize(635, 344);

    auto label = [this](const char* text, int left, int top) {
        auto* l = new QLabel(text, this);
        l->move(left, top);
        l->adjustSize();
        return l;
    };
    auto dateBox = [this](int left) {
        auto* box = new QComboBox(this);
        box->addItems({"Y", "W", "T", "M"});
        box->setCurrentIndex(-1);
        box->setGeometry(left, 119, 145, 21);
        return box;
    };

    Button1 = new QPushButton("Download", this);
    Button1->setGeometry(8, 312, 75, 25);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(8, 150, 619, 156);
    Memo1->setPlainText("Memo1");
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of typing a tab into the memo.
    Memo1->setTabChangesFocus(true);
    Label1 = label("Driver ID:", 8, 100);
    Label2 = label("Start Date", 178, 100);
    cbxStartDate = dateBox(178);
    Label3 = label("Company:", 8, 54);
    Label4 = label("End Date:", 370, 100);
    cbxEndDate = dateBox(370);
    edtCompany = new TButtonEdit(this);
    edtCompany->setGeometry(8, 73, 619, 21);
    cbxDriverId = new QComboBox(this);
    cbxDriverId->setEditable(true);
    // A typed text never becomes a new entry.
    cbxDriverId->setInsertPolicy(QComboBox::NoInsert);
    cbxDriverId->setGeometry(8, 119, 145, 21);
    Label5 = label("Username: (user@coid)", 8, 8);
    Label6 = label("Password:", 178, 8);
    edtUsername = new QLineEdit(this);
    edtUsername->setGeometry(8, 27, 145, 21);
    edtPassword = new QLineEdit(this);
    edtPassword->setGeometry(178, 27, 145, 21);

    setTabOrder(Button1, Memo1);
    setTabOrder(Memo1, cbxStartDate);
    setTabOrder(cbxStartDate, cbxEndDate);
    setTabOrder(cbxEndDate, edtCompany);
    setTabOrder(edtCompany, cbxDriverId);
    setTabOrder(cbxDriverId, edtUsername);
    setTabOrder(edtUsername, edtPassword);
    Button1->setFocus();

    connect(Button1, &QPushButton::clicked, this, [this] { RunHandler(this, [this] { Button1Click(); }); });
    edtCompany->OnClick = [this] { RunHandler(this, [this] { edtCompanyButtonClick(); }); };
    edtCompany->OnButtonClick = edtCompany->OnClick;
}

void TfrmMain::FormCreate() {
    FCompanyPicker = std::make_unique<TCompanyPicker>();
    FEventLogger = std::make_unique<TEventLogger>(EventLogSource);
    FVtoCompany = CreateVtoCompany();
    FVtoDriver = CreateVtoDriver(FVtoCompany.get());
    FCoCode.clear();
}

void TfrmMain::FormDestroy() {
    FEventLogger.reset();
    FCompanyPicker.reset();
    // The driver goes before its company; their destructors only log what they cannot write.
    FVtoDriver.reset();
    FVtoCompany.reset();
}

void TfrmMain::setVisible(bool visible) {
    if (visible && !isVisible() && !FShowing) {
        FShowing = true;
        FClosedAtShow = false;
        RunHandler(this, [this] { FormShow(); });
        FShowing = false;
        if (FClosedAtShow) return;
    }
    QWidget::setVisible(visible);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (FShowing && event->isAccepted()) FClosedAtShow = true;
}

void TfrmMain::FormShow() {
    if (ParamCount() == 0) {
        Memo1->clear();
        return;
    }
    if (GetUnattended() && UnattendedErrorOccurred()) {
        // The window could not be made and its error is already on standard error: the run cannot start.
        close();
        hide();
        return;
    }
    std::string companyCode, username, password, fromCode, toCode;
    GetSwitchValue("/CompanyCode", "", companyCode);
    GetSwitchValue("/username", "", username);
    GetSwitchValue("/password", "", password);
    GetSwitchValue("/from", "W", fromCode);
    GetSwitchValue("/to", "Y", toCode);
    // A blank code given with the switch is refused by the run, not taken for no code.
    std::optional<std::string> code;
    if (SwitchGiven("/CompanyCode")) code = companyCode;
    try {
        FRunStatus = FDownloads.RunFromCommandLine(code, {username, password, fromCode, toCode});
    } catch (...) {
        FRunStatus = rsRoadError;
        if (GetUnattended()) {
            // Nobody can close a box here: the run ends with its message on standard error.
            close();
            hide();
        } else {
            WriteErrorToConsole(std::current_exception());
        }
        throw;
    }
    close();
    hide();
}

void TfrmMain::edtCompanyButtonClick() {
    if (!FCompanyPicker || !FVtoDriver)
        throw Exception(FCreateError.empty() ? "The company list is not available." : FCreateError);
    if (!FCompanyPicker->Execute()) return;

    // The hourglass stays while the drivers are read; the noted cursor comes back also after an error.
    struct TCursorScope {
        QWidget* Window;
        QCursor Noted;
        ~TCursorScope() { Window->setCursor(Noted); }
    } cursorScope{this, cursor()};
    setCursor(Qt::WaitCursor);

    FCoCode = FCompanyPicker->GetCompanyCode();
    edtCompany->setText(Q(FCompanyPicker->GetCompanyName()));

    // No entry is selected after the choice, also when it stops in an error. The last company's drivers go
    // before the new company is opened: were its activation to fail, one of them could otherwise still be
    // chosen and downloaded into the new company's import folder.
    struct TNoSelection {
        QComboBox* Box;
        ~TNoSelection() {
            Box->setCurrentIndex(-1);
            Box->setEditText(QString());
        }
    } noSelection{cbxDriverId};
    cbxDriverId->clear();
    FVtoCompany->SetCompanyCode(FCoCode);
    WalkActiveDrivers(*FVtoDriver);
    while (!FVtoDriver->Eof()) {
        const std::string idNumber = FVtoDriver->GetIdNumber();
        cbxDriverId->addItem(Q(FVtoDriver->GetFullName() + " (" + idNumber + ")"), Q(idNumber));
        FVtoDriver->Next();
    }
}

int TfrmMain::SelectedDriverIndex() const {
    const QString text = cbxDriverId->currentText();
    const int current = cbxDriverId->currentIndex();
    if (current >= 0 && cbxDriverId->itemText(current) == text) return current;
    // A text typed into the box selects the entry it spells exactly.
    return cbxDriverId->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

std::vector<std::string> TfrmMain::MemoLines() const {
    std::vector<std::string> lines;
    for (const QString& line : Memo1->toPlainText().split('\n')) lines.push_back(S(line));
    return lines;
}

void TfrmMain::AddMemoLine(const std::string& Text) {
    // Each line break (CR LF, LF or CR) starts a new line; a text that ends in one ends in an empty line.
    std::string line;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\r' && Text[i] != '\n') {
            line += Text[i];
            continue;
        }
        if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
        Memo1->appendPlainText(Q(line));
        line.clear();
    }
    Memo1->appendPlainText(Q(line));
}

// ---------------------------------------------------------------------------------------------------------
// Downloads

void TfrmMain::Button1Click() {
    if (FCoCode.empty()) return;
    const int index = SelectedDriverIndex();
    const TDownloadRequest request{S(edtUsername->text()), S(edtPassword->text()), S(cbxStartDate->currentText()),
                                   S(cbxEndDate->currentText())};
    if (index < 0) {
        DownloadAllDrivers(request.Username, request.Password, request.StartCode, request.EndCode);
        return;
    }
    FDownloads.DownloadOneDriver(request, S(cbxDriverId->itemData(index).toString()), S(cbxDriverId->currentText()),
                                 S(edtCompany->text()));
}

void TfrmMain::DownloadAllDrivers(const std::string& Username, const std::string& Password, std::string StartCode,
                                  std::string EndCode) {
    FDownloads.DownloadAllDrivers(FCoCode, {Username, Password, std::move(StartCode), std::move(EndCode)});
}

void TfrmMain::RunFromCommandLine(const std::string& CompanyCode, const std::string& Username,
                                  const std::string& Password, const std::string& FromCode, const std::string& ToCode) {
    FRunStatus = FDownloads.RunFromCommandLine(CompanyCode.empty() ? std::nullopt : std::optional(CompanyCode),
                                               {Username, Password, FromCode, ToCode});
}

void TfrmMain::SaveDriverXml(const std::string& Xml, const std::string& IdNumber) {
    TLog4Zerin::Debug("SaveData", Xml);
    // The roads check the IdNumber before they save; a direct caller is held to the same check, so no file
    // lands outside the folder or under a name that is not one line.
    if (!TDriverFileNames().CanName(IdNumber)) throw EInOutError(BadFileNameText(IdNumber));
    const std::string folder = VantrellFolder();
    // The name holds the second of the save. A name that anything in the folder holds, in any letter case,
    // moves on to the next second: a run beside this one may save the same driver in the same second.
    int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0;
    DecodeDateTime(Now(), year, month, day, hour, min, sec, msec);
    const TDateTime midSecond = EncodeDate(year, month, day) + EncodeTime(hour, min, sec, 500);
    const auto nameFor = [&](int later) {
        return IdNumber + "_" + FormatDateTime("yyyymmddhhnnss", midSecond + later / 86400.0) + ".xml";
    };
    TNewFile file(folder + nameFor(0));
    file.WriteLn(Xml);
    constexpr int seconds = 60;
    for (int later = 0; later < seconds; ++later)
        if (file.Install(nameFor(later))) return;
    throw EInOutError(folder + nameFor(0) + " is taken, and so are the names of the " + std::to_string(seconds - 1) +
                      " seconds after it");
}

void TfrmMain::WriteLogText(const std::string& Text, unsigned char Target) {
    switch (Target) {
    case 0:
        if (FEventLogger) FEventLogger->LogMessage(Text, TEventLogger::etInformation);
        break;
    case 1: AppendTextLine(VantrellFolder() + "Logfile.txt", Text); break;
    default: break;
    }
}
