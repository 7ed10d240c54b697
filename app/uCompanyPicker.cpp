/*
 * Lets the user choose one company. TCompanyPicker reads the sorted list from its own TCoList when
 * it is built. It takes the only entry directly when there is exactly one, and otherwise fills a
 * TfrmSelectCompany dialog and runs it modally. The dialog records the chosen index on OK, or -1
 * on Cancel. Execute maps that index back through the list to the entry text, and through CoCode
 * to the code recorded while the list was filled.
 */
#include "app/uCompanyPicker.h"

#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

using namespace rtl;

// ---------------------------------------------------------------------------------------------------------
// TfrmSelectCompany

TfrmSelectCompany::TfrmSelectCompany(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle("Company Picker");
    QFont font;
    font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Sans Serif"});
    font.setPointSize(8);
    setFont(font);
    // The size is fixed in pixels because the children below are placed at absolute coordinates
    // inside it.
    setFixedSize(327, 104);

    lblDirections = new QLabel("Select a company", this);
    lblDirections->move(8, 16);
    lblDirections->adjustSize();

    cbxCompany = new QComboBox(this);
    cbxCompany->setEditable(true);
    // A typed text never becomes a new entry.
    cbxCompany->setInsertPolicy(QComboBox::NoInsert);
    cbxCompany->setGeometry(8, 32, 305, 21);

    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setGeometry(160, 64, 75, 25);
    btnOK = new QPushButton("&OK", this);
    btnOK->setGeometry(240, 64, 75, 25);
    for (QPushButton* button : {btnCancel, btnOK}) {
        // With no default button, Enter in the editable box cannot click OK; a click or Space on a
        // focused button is needed.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

    setTabOrder(btnCancel, btnOK);
    setTabOrder(btnOK, cbxCompany);
    btnCancel->setFocus();

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the dialog on the primary screen's free area; without a screen it stays where Qt
        // places it.
        move(area.center() - rect().center());
    }
}

void TfrmSelectCompany::SetCompanyList(const TStringList& list) {
    for (int i = 0; i < list.Count(); ++i) cbxCompany->addItem(QString::fromStdString(list[i]));
    cbxCompany->setCurrentIndex(list.Count() > 0 ? 0 : -1);
}

void TfrmSelectCompany::btnOKClick() {
    // A text typed into the box counts as a selection only when it is an entry as it stands.
    FSelectedItem = cbxCompany->findText(cbxCompany->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    done(QDialog::Accepted);
}

void TfrmSelectCompany::btnCancelClick() {
    FSelectedItem = -1;
    done(QDialog::Rejected);
}

void TfrmSelectCompany::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    // Accepting the key keeps QDialog from rejecting on Escape or pressing a default button on
    // Enter.
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------------------------------------------------
// TCompanyPicker

TCompanyPicker::TCompanyPicker() : FCoList(std::make_unique<TCoList>()), FCompanyList(FCoList->GetCompanyList()) {}

TCompanyPicker::~TCompanyPicker() = default;

bool TCompanyPicker::Execute() {
    // Exactly one entry skips the dialog; an empty list still shows it, with nothing to select.
    if (FCompanyList->Count() == 1) {
        FCompanyCode = FCoList->CoCode(0);
        FCompanyName = FCompanyList->Strings(0);
        return true;
    }
    TfrmSelectCompany dialog;
    dialog.SetCompanyList(*FCompanyList);
    if (dialog.exec() == QDialog::Accepted) {
        const int index = dialog.SelectedItem();
        // Raises "List index out of bounds (-1)" when no entry was selected; the last choice stays.
        std::string name = FCompanyList->Strings(index);
        FCompanyCode = FCoList->CoCode(index);
        FCompanyName = std::move(name);
        return true;
    }
    FCompanyCode.clear();
    FCompanyName.clear();
    return false;
}
