#pragma once
// Choosing one company of the data folder: with exactly one company the choice is made without
// asking; otherwise the modal dialog TfrmSelectCompany offers the list.
#include "app/uCoList.h"
#include "platform/rtl/Classes.h"

#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;

class TfrmSelectCompany : public QDialog {
public:
    explicit TfrmSelectCompany(QWidget* parent = nullptr);

    // Adds every entry of the list to the box and selects the first (none when the list is empty).
    void SetCompanyList(const rtl::TStringList& list);
    // The entry chosen with OK; -1 after Cancel or when no entry is selected.
    int SelectedItem() const { return FSelectedItem; }

    QPushButton* btnCancel;
    QPushButton* btnOK;
    QLabel* lblDirections;
    QComboBox* cbxCompany;

    void btnOKClick();
    void btnCancelClick();

protected:
    // Neither button is the default or the cancel button: Enter and Escape do not close the dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    int FSelectedItem = -1;
};

class TCompanyPicker {
public:
    // Reads the company list once; "Vantrell not installed." and file errors pass to the caller.
    TCompanyPicker();
    virtual ~TCompanyPicker();
    TCompanyPicker(const TCompanyPicker&) = delete;
    TCompanyPicker& operator=(const TCompanyPicker&) = delete;

    // True when a company was chosen; then CompanyCode and CompanyName hold it, else both are empty.
    // OK with no entry selected raises the list's index error.
    bool Execute();

    const std::string& GetCompanyCode() const { return FCompanyCode; }
    // The whole list entry: the company's name followed by its code in parentheses.
    const std::string& GetCompanyName() const { return FCompanyName; }

protected:
    std::unique_ptr<TCoList> FCoList;
    rtl::TStringList* FCompanyList;  // the list of FCoList; not owned
    std::string FCompanyCode;
    std::string FCompanyName;
};
