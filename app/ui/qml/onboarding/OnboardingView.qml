import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS

// The first-run wizard: the AI page and the device page in a stack that only Back and
// Continue turn, the navigation bar and the page dots. Each showing starts a fresh
// onboarding (every field at its default); each page does its start-up when it is shown.
GridBackground {
    id: view

    required property OnboardingController onboarding

    objectName: "onboardingView"
    focus: true

    // Return does what the bar's green button does.
    function primaryAction() {
        if (onboarding.isLastStep)
            onboarding.completeOnboarding()
        else if (onboarding.canContinue)
            onboarding.goForward()
    }
    function pageShown(step) {
        if (step === 0)
            onboarding.runBackgroundSetup()
        else
            onboarding.refreshDevices()
    }

    Keys.onReturnPressed: primaryAction()
    Keys.onEnterPressed: primaryAction()

    readonly property int step: onboarding.step
    onStepChanged: pageShown(step)
    Component.onCompleted: {
        onboarding.begin()
        pageShown(onboarding.step)
        forceActiveFocus()
    }
    Component.onDestruction: onboarding.end()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackLayout {
            id: pages
            objectName: "onboardingPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: view.onboarding.step

            Flickable {
                id: firstPage
                clip: true
                contentWidth: width
                contentHeight: welcomeAuthStep.implicitHeight
                boundsBehavior: Flickable.StopAtBounds

                WelcomeAuthStep {
                    id: welcomeAuthStep
                    width: firstPage.width
                    onboarding: view.onboarding
                }
            }

            // Scrolls when the devices, the failure box or the app picker pass the window's foot.
            Flickable {
                id: secondPage
                objectName: "devicePage"
                clip: true
                contentWidth: width
                contentHeight: Math.max(height, deviceStep.implicitHeight + 28)
                boundsBehavior: Flickable.StopAtBounds

                DeviceStep {
                    id: deviceStep
                    x: 40
                    y: 28
                    width: secondPage.width - 80
                    height: secondPage.contentHeight - 28
                    onboarding: view.onboarding
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 0.5
            color: DS.borderSubtle
        }

        // navigationBar
        RowLayout {
            id: navigationBar
            objectName: "navigationBar"
            Layout.fillWidth: true
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            Layout.topMargin: 16

            GhostButton {
                id: backButton
                objectName: "backButton"
                visible: view.onboarding.step >= 1
                color: DS.textSecondary
                text: "Back"
                font: DS.font(DS.body, 13, Font.Medium)
                leftPadding: 16
                rightPadding: 16
                topPadding: 8
                bottomPadding: 8
                focusPolicy: Qt.TabFocus
                contentItem: IconLabel {
                    icon: "chevron.left"
                    text: backButton.text
                    font: backButton.font
                    color: DS.textSecondary
                    spacing: 4
                }
                onClicked: {
                    view.onboarding.goBack()
                    view.forceActiveFocus()
                }
            }

            Item { Layout.fillWidth: true }

            GlowButton {
                id: startTesting
                objectName: "startTestingButton"
                visible: view.onboarding.isLastStep
                text: "Start Testing"
                focusPolicy: Qt.TabFocus
                contentItem: IconLabel {
                    icon: "play.fill"
                    iconWeight: Font.Normal
                    text: startTesting.text
                    font: startTesting.font
                    color: DS.bg950
                    spacing: 6
                }
                onClicked: view.onboarding.completeOnboarding()
            }

            GlowButton {
                id: continueButton
                objectName: "continueButton"
                visible: !view.onboarding.isLastStep
                enabled: view.onboarding.canContinue
                text: "Continue"
                focusPolicy: Qt.TabFocus
                contentItem: IconLabel {
                    icon: "chevron.right"
                    iconAfter: true
                    text: continueButton.text
                    font: continueButton.font
                    color: DS.bg950
                    spacing: 4
                }
                onClicked: {
                    view.onboarding.goForward()
                    view.forceActiveFocus()
                }
            }
        }

        // dotIndicator
        Row {
            id: dotIndicator
            objectName: "dotIndicator"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            Layout.bottomMargin: 24
            spacing: 8

            Repeater {
                model: view.onboarding.stepCount

                Item {
                    id: dot
                    required property int index
                    readonly property bool current: index === view.onboarding.step

                    objectName: "dot" + index
                    width: 8
                    height: 8

                    Rectangle {
                        id: glow
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        radius: 8
                        color: DS.alpha(DS.neonGreen, 0.18)
                        opacity: dot.current ? 1 : 0
                        Behavior on opacity { DsAnimation { motion: DS.springSnappy } }
                    }
                    Rectangle {
                        objectName: "dotCircle"
                        anchors.centerIn: parent
                        width: dot.current ? 8 : 6
                        height: width
                        radius: width / 2
                        color: dot.current ? DS.neonGreen : DS.textGhost
                        Behavior on width { DsAnimation { motion: DS.springSnappy } }
                        Behavior on color { ColorAnimation { duration: 200 } }
                    }
                }
            }
        }
    }
}
