// The program's own questions (a name to type, an action to confirm) in place of the web view's prompt and
// confirm boxes, which carry the web view's title instead of the program's. One question at a time; asking
// resolves with the answer once the user has given it.
import { useState, useSyncExternalStore } from 'react';
import { ModalActions, ModalFrame } from './ModalFrame';
import { useSelectedOnOpen } from './PlaylistDialogs';

interface NameQuestion {
  kind: 'name';
  title: string;
  label: string;
  value: string;
  action: string;
  answer(name: string | null): void;
}

interface ConfirmQuestion {
  kind: 'confirm';
  title: string;
  message: string;
  action: string;
  answer(confirmed: boolean): void;
}

type Question = NameQuestion | ConfirmQuestion;

let current: Question | null = null;
const listeners = new Set<() => void>();

function show(question: Question | null) {
  current = question;
  for (const listener of [...listeners]) listener();
}

function ask<T>(make: (answer: (value: T) => void) => Question): Promise<T> {
  return new Promise<T>((resolve) => {
    show(
      make((value) => {
        show(null);
        resolve(value);
      }),
    );
  });
}

/** The name the user typed (untrimmed), or null when they cancelled. */
export const askName = (question: Omit<NameQuestion, 'kind' | 'answer'>) =>
  ask<string | null>((answer) => ({ ...question, kind: 'name', answer }));

/** Whether the user confirmed the action. */
export const askConfirm = (question: Omit<ConfirmQuestion, 'kind' | 'answer'>) =>
  ask<boolean>((answer) => ({ ...question, kind: 'confirm', answer }));

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => void listeners.delete(listener);
};

function NameDialog({ question }: { question: NameQuestion }) {
  const [name, setName] = useState(question.value);
  const field = useSelectedOnOpen(question);
  const submit = () => question.answer(name);
  return (
    <ModalFrame cardClass="question-card" titleId="question-title" eyebrow="Playlist" title={question.title} copy="" busy={false} onClose={() => question.answer(null)}>
      <label className="modal-field">
        <span>{question.label}</span>
        <input
          ref={field}
          value={name}
          onChange={(e) => setName(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') submit();
          }}
        />
      </label>
      <ModalActions busy={false} onCancel={() => question.answer(null)} label={question.action} disabled={false} onSubmit={submit} />
    </ModalFrame>
  );
}

/** Draws the question being asked, if any. */
export function QuestionHost() {
  const question = useSyncExternalStore(subscribe, () => current);
  if (!question) return null;
  if (question.kind === 'name') return <NameDialog key={question.title + question.value} question={question} />;
  return (
    <ModalFrame
      cardClass="question-card"
      titleId="question-title"
      eyebrow="Playlist"
      title={question.title}
      copy={question.message}
      busy={false}
      onClose={() => question.answer(false)}
    >
      <ModalActions busy={false} onCancel={() => question.answer(false)} label={question.action} disabled={false} onSubmit={() => question.answer(true)} />
    </ModalFrame>
  );
}
