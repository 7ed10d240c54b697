#pragma once
// The main window of the downloader. Started without arguments it lets the user enter the service account,
// choose a company and optionally a driver, choose the two date codes and press "Download"; started with any
// argument it runs the unattended console download while it is being shown and closes itself.
#include "app/uDownloads.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TCompanyPicker;
class TEventLogger;
class TVtoCompany;
class TVtoDriver;

// An edit with a find button at its right end. A click on the field runs OnClick, a click on the button
// OnButtonClick.
class TButtonEdit : public QLineEdit {
public:
    explicit TButtonEdit(QWidget* parent = nullptr);

    QToolButton* Button() const { return FButton; }
    std::function<void()> OnClick;
    std::function<void()> OnButtonClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* FButton;
};

// Value := Default, then the argument that follows the last argument equal to Name (without regard to case).
// A switch that is the last argument has no value and changes nothing.
void GetSwitchValue(const std::string& Name, const std::string& Default, std::string& Value);

class TfrmMain : public QWidget, protected TDownloadOutput {
public:
    // Builds the controls, then runs FormCreate; an error there is shown and the window is still made.
    explicit TfrmMain(QWidget* parent = nullptr);
    // Runs FormDestroy.
    ~TfrmMain() override;

    QPushButton* Button1;
    QPlainTextEdit* Memo1;
    QLabel* Label1;
    QLabel* Label2;
    QComboBox* cbxStartDate;
    QLabel* Label3;
    QLabel* Label4;
    QComboBox* cbxEndDate;
    TButtonEdit* edtCompany;
    QComboBox* cbxDriverId;
    QLabel* Label5;
    QLabel* Label6;
    QLineEdit* edtUsername;
    QLineEdit* edtPassword;

    // The handlers. Errors leave them; the controls' signals run them through the error box.
    void FormCreate();
    // No argument: clears the memo. Any argument: the console download with the five switches, then the
    // window closes before it appears.
    void FormShow();
    void FormDestroy();
    // The company choice: the picker, then the active drivers of the chosen company into the driver box.
    void edtCompanyButtonClick();
    // "Download": nothing without a company; all drivers without a selected driver; else the one driver.
    void Button1Click();

    const std::string& CoCode() const { return FCoCode; }
    // The index of the driver entry that the box's text selects; -1 when none.
    int SelectedDriverIndex() const;
    // The memo's text, one line each.
    std::vector<std::string> MemoLines() const;
    // How the console run ended (TRunStatus); 0 when none ran.
    int RunStatus() const { return FRunStatus; }

    // Showing runs FormShow first; the window stays hidden when FormShow closed it.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;

    void DownloadAllDrivers(const std::string& Username, const std::string& Password, std::string StartCode,
                            std::string EndCode);
    void RunFromCommandLine(const std::string& CompanyCode, const std::string& Username, const std::string& Password,
                            const std::string& FromCode, const std::string& ToCode);
    // Writes the answer and a line break as the driver's e-log file in the company's import folder.
    void SaveDriverXml(const std::string& Xml, const std::string& IdNumber) override;
    // Target 1 appends Text and a line break to "Logfile.txt" beside the e-log files; target 0 writes it
    // through the event-log writer; other targets do nothing.
    void WriteLogText(const std::string& Text, unsigned char Target) override;
    // Adds the text at the end of the memo; its line breaks start new lines.
    void AddMemoLine(const std::string& Text) override;

private:
    void BuildControls();

    // The roads; they hold the client of the download that is running.
    TDownloads FDownloads{*this};
    std::string FCoCode;
    std::unique_ptr<TCompanyPicker> FCompanyPicker;
    std::unique_ptr<TEventLogger> FEventLogger;
    std::unique_ptr<TVtoCompany> FVtoCompany;
    std::unique_ptr<TVtoDriver> FVtoDriver;

    // Why FormCreate stopped, for the company choice that needs what it did not make.
    std::string FCreateError;
    int FRunStatus = rsAnswered;
    bool FShowing = false;
    bool FClosedAtShow = false;
};
